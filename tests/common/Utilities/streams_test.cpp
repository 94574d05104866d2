/*
 * Exercises the line reader, the text writers and the binary reader and writer on top of wx
 * streams. Line input runs over a memory stream and a real file, since both must split the same
 * bytes alike, and text output is collected in memory and compared byte for byte. The binary tests
 * read and write files in a temporary folder, and provoke real system errors to see that short
 * reads and failed operations raise different exceptions with the stream's name.
 */
#include "Utilities/StreamHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/mstream.h>
#include <wx/wfstream.h>

namespace
{
	class TempDir
	{
	public:
		std::string path;

		TempDir()
		{
			// mkdtemp replaces the six X characters in place, so the template has to be a writable
			// array and not a pointer to a literal. On failure the path stays empty.
			char name[] = "/tmp/kv_streams_XXXXXX";
			path = mkdtemp(name) ? name : "";
		}
		// Removes the folder with whatever the test wrote into it. The negation and the cast
		// discard the result of system, which the compiler may otherwise warn about.
		~TempDir() { (void)!system(("rm -rf '" + path + "'").c_str()); }

		std::string Write(const char* file, const std::string& bytes) const
		{
			const std::string full = path + "/" + file;
			FILE* f = fopen(full.c_str(), "wb");
			// Writes by length and not up to a NUL, so inputs with embedded zero bytes reach the
			// file whole.
			fwrite(bytes.data(), 1, bytes.size(), f);
			fclose(f);
			return full;
		}
	};

	struct Line
	{
		std::string text;
		bool nonAscii;
		// EXPECT_EQ compares whole vectors of lines through this operator and prints them through
		// the one below when they differ.
		bool operator==(const Line& o) const { return text == o.text && nonAscii == o.nonAscii; }
	};

	std::ostream& operator<<(std::ostream& os, const Line& l)
	{
		return os << '"' << l.text << '"' << (l.nonAscii ? "(8-bit)" : "");
	}

	std::vector<Line> ReadAllLines(wxInputStream& input)
	{
		std::vector<Line> lines;
		std::string text;
		// The end is noticed only when a read runs into it, so after a final LF the loop goes
		// round once more and collects an empty line. After a final CR the look-ahead for an LF
		// already meets the end, and no extra line follows. The limit of 100 stops the loop if a
		// stream never reports its end.
		while (!input.Eof() && lines.size() < 100)
		{
			const bool nonAscii = ReadLine(input, text);
			lines.push_back({text, nonAscii});
		}
		return lines;
	}

	struct LineCase
	{
		const char* name;
		// Cases with a NUL are built with an explicit length; from a bare literal the string would
		// stop at the first zero byte.
		std::string input;
		std::vector<Line> lines;
	};

	// A stream that ends right after a line end yields one last empty line.
	const LineCase LineCases[] = {
		{"LF", "one\ntwo\nthree", {{"one", false}, {"two", false}, {"three", false}}},
		{"CRLF", "one\r\ntwo\r\nthree\r\n", {{"one", false}, {"two", false}, {"three", false}, {"", false}}},
		{"lone CR, final CR", "one\rtwo\rthree\r", {{"one", false}, {"two", false}, {"three", false}}},
		{"mixed", "a\r\nb\nc\rd", {{"a", false}, {"b", false}, {"c", false}, {"d", false}}},
		{"empty lines", "\n\r\n\r", {{"", false}, {"", false}, {"", false}}},
		{"CR then LF only once", "a\r\n\nb", {{"a", false}, {"", false}, {"b", false}}},
		{"NUL ends a line", std::string("ab\0cd\n", 6), {{"ab", false}, {"cd", false}, {"", false}}},
		{"NUL after CR is eaten", std::string("ab\r\0cd", 6), {{"ab", false}, {"cd", false}}},
		{"non-ASCII", "caf\xc3\xa9\nplain", {{"caf\xc3\xa9", true}, {"plain", false}}},
		{"empty stream", "", {{"", false}}},
	};

	TEST(ReadLine, AnyLineEndOverMemoryAndFileStreams)
	{
		TempDir dir;
		for (const LineCase& c : LineCases)
		{
			SCOPED_TRACE(c.name);
			// The memory stream reads straight from the case's string without copying it, so that
			// string has to outlive the stream.
			wxMemoryInputStream memory(c.input.data(), c.input.size());
			EXPECT_EQ(c.lines, ReadAllLines(memory)) << "memory stream";

			// The same file name serves each case, because Write opens it with "wb" and so
			// truncates what the previous case left.
			wxFileInputStream file(dir.Write("lines.txt", c.input));
			ASSERT_TRUE(file.IsOk());
			EXPECT_EQ(c.lines, ReadAllLines(file)) << "file stream";
		}
	}

	TEST(ReadLine, FinalCrLeavesTheRestUntouched)
	{
		const std::string input = "last\r";
		wxMemoryInputStream memory(input.data(), input.size());
		std::string text;
		ReadLine(memory, text);
		EXPECT_EQ("last", text);
		EXPECT_TRUE(memory.Eof());
	}

	TEST(ReadLineAsText, DecodesOnlyLinesThatNeedIt)
	{
		const std::string input = "Gran Turismo\xe2\x84\xa2\nplain ASCII\n";
		wxMemoryInputStream memory(input.data(), input.size());
		wxString line;
		std::string work;
		ReadLineAsText(memory, line, work);
		EXPECT_EQ(wxString(L"Gran Turismo\u2122"), line);
		// The same line and work strings are passed again, so this also shows that nothing of the
		// first, longer line remains.
		ReadLineAsText(memory, line, work);
		EXPECT_EQ(wxString(L"plain ASCII"), line);
	}

	// The string is given its full size first, because CopyTo fills an existing buffer and does
	// not allocate one.
	std::string Written(const wxMemoryOutputStream& out)
	{
		std::string bytes(out.GetLength(), '\0');
		out.CopyTo(&bytes[0], bytes.size());
		return bytes;
	}

	TEST(WriteText, LineEndsAndUtf8)
	{
		struct Case
		{
			wxString text;
			// Picks the function under test. WriteLine keeps the line ends inside the text and
			// adds one LF; WriteTextToStream turns CR LF and lone CR into LF and adds nothing, so
			// "\r\r\n" becomes two LFs.
			bool asLine;
			std::string expected;
		};
		const Case cases[] = {
			{L"a\r\nb\rc\nd", false, "a\nb\nc\nd"},
			{L"\r\r\n", false, "\n\n"},
			{L"Caf\u00e9\r\n", false, "Caf\xc3\xa9\n"},
			{L"", false, ""},
			{L"keep\r\nends", true, "keep\r\nends\n"},
			{L"\u00e9", true, "\xc3\xa9\n"},
			{L"", true, "\n"},
		};
		for (const Case& c : cases)
		{
			wxMemoryOutputStream out;
			if (c.asLine)
				WriteLine(out, c.text);
			else
				WriteTextToStream(out, c.text);
			EXPECT_EQ(c.expected, Written(out)) << c.text.utf8_str().data();
		}
	}

	TEST(InputStreamReader, ReadsWholeOrThrows)
	{
		TempDir dir;
		const std::string path = dir.Write("ten.bin", "0123456789");
		InputStreamReader reader(L"ten.bin", new wxFileInputStream(path));
		EXPECT_EQ(10, reader.Length());

		char buf[16] = {};
		reader.Read(buf, 4);
		EXPECT_EQ(std::string("0123"), std::string(buf, 4));
		EXPECT_EQ(4, reader.Tell());
		// Back at the start all 10 bytes are available again, so the read of 16 below is short by
		// 6.
		EXPECT_EQ(0, reader.Seek(0));

		try
		{
			reader.Read(buf, 16);
			FAIL() << "a short read must throw";
		}
		catch (const Exception::EndOfStream& ex)
		{
			EXPECT_EQ(L"ten.bin", ex.StreamName);
		}

		// Closing drops the stream; after that the length is 0 and a read throws BadStream instead
		// of reaching a null pointer.
		reader.Close();
		EXPECT_EQ(nullptr, reader.GetWxStream());
		EXPECT_EQ(0, reader.Length());
		EXPECT_THROW(reader.Read(buf, 1), Exception::BadStream);
	}

	TEST(InputStreamReader, ReadErrorCarriesErrno)
	{
		TempDir dir;
		// Reading a directory fails with EISDIR.
		InputStreamReader reader(L"folder", new wxFileInputStream(dir.path));
		char buf[4];
		try
		{
			reader.Read(buf, sizeof(buf));
			FAIL() << "reading a directory must throw";
		}
		catch (const Exception::EndOfStream&)
		{
			// Handlers are tried in order, so an end of stream is singled out here before the
			// BadStream handler gets its turn.
			FAIL() << "a read error is not an end of stream";
		}
		catch (const Exception::BadStream& ex)
		{
			EXPECT_EQ(L"folder", ex.StreamName);
			EXPECT_EQ(L"cannot read from file: General file/stream error [errno: 21]", ex.DiagnosticMessage());
		}
	}

	TEST(OutputStreamWriter, WriteErrorCarriesErrno)
	{
		// On Linux this device opens normally and fails each write with ENOSPC, errno 28, so the
		// error arises in Write and not while opening.
		OutputStreamWriter writer(L"/dev/full", new wxFileOutputStream(L"/dev/full"));
		ASSERT_TRUE(writer.IsOk());
		const char data[64] = {};
		try
		{
			writer.Write(data, sizeof(data));
			FAIL() << "writing to a full device must throw";
		}
		catch (const Exception::BadStream& ex)
		{
			EXPECT_EQ(L"/dev/full", ex.StreamName);
			EXPECT_EQ(L"Cannot write to file: General file/stream error [errno: 28]", ex.DiagnosticMessage());
		}
	}

	TEST(OutputStreamWriter, WritesAndReadsBack)
	{
		TempDir dir;
		const wxString path = wxString::FromUTF8((dir.path + "/out.bin").c_str());
		{
			// The inner block ends the writer's life before the file is opened for reading, so
			// nothing is left pending in it.
			OutputStreamWriter writer(L"out.bin", new wxFileOutputStream(path));
			const uint32_t magic = 0x12345678;
			writer.Write(magic);
			writer.Write("tail", 4);
			// Four bytes of the integer plus four of the text.
			EXPECT_EQ(8, writer.Tell());
		}
		InputStreamReader reader(L"out.bin", new wxFileInputStream(path));
		uint32_t magic = 0;
		reader.Read(magic);
		EXPECT_EQ(0x12345678u, magic);
		char tail[4];
		reader.Read(tail, 4);
		EXPECT_EQ(std::string("tail"), std::string(tail, 4));
	}
} // namespace
