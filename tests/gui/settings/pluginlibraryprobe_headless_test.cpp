// The plug-in library probe over files made for it: the project's null and
// recorder plug-ins, a recorder built without one identification export, one
// whose GetLibType answers 0, and a text file with a library's name. What the
// libraries export is checked against `nm -D`, and what stays loaded against
// the process's own memory map.

#include "gui/settings/PluginLibraryProbe.h"

#include "support/PluginPaths.h"
#include "support/ProcMaps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace
{
	// The dynamic symbols the library defines, by `nm -D --defined-only`.
	std::string DefinedExports(const std::string& path)
	{
		std::string out;
		const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
		if (FILE* nm = popen(command.c_str(), "r"))
		{
			char buffer[512];
			while (std::fgets(buffer, sizeof(buffer), nm))
				out += buffer;
			pclose(nm);
		}
		return out;
	}

	bool Exports(const std::string& path, const std::string& name)
	{
		return DefinedExports(path).find(" " + name + "\n") != std::string::npos;
	}

	// Every message logged while it is the active target.
	class CapturingLog : public wxLog
	{
	public:
		CapturingLog() { m_previous = wxLog::SetActiveTarget(this); }
		~CapturingLog() override { wxLog::SetActiveTarget(m_previous); }
		std::string text;

	protected:
		void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg.utf8_str().data() + std::string("\n"); }

	private:
		wxLog* m_previous;
	};

	enum class Outcome
	{
		Accepted,
		NotAPlugin,
		NotALibrary,
	};

	struct ProbeCase
	{
		const char* what;
		std::function<std::string(const KvTest::TempDir&)> file;
		Outcome outcome;
		uint32_t typeMask;
		const char* name;
	};
} // namespace

TEST(PluginLibraryProbe, RecognisesPluginLibraries)
{
	KvTest::TempDir dir("kv_probe");
	const ProbeCase cases[] = {
		{"null GS plug-in", [](const KvTest::TempDir&) { return KvTest::PluginLibraryFile("nullGS"); }, Outcome::Accepted,
			PluginType_GS, "Null GS"},
		// (a variant no other test of this program holds loaded)
		{"every type", [](const KvTest::TempDir&) { return KvTest::PluginLibraryFile("testRecorderFailingTest"); }, Outcome::Accepted,
			0x7f, "Kolvo Recorder"},
		{"no type at all", [](const KvTest::TempDir&) { return KvTest::PluginLibraryFile("testRecorderNoType"); },
			Outcome::Accepted, 0, "Kolvo Recorder"},
		{"two of the three exports", [](const KvTest::TempDir&) { return KvTest::PluginLibraryFile("testRecorderNoLibName"); },
			Outcome::NotAPlugin, 0, ""},
		{"a text file named as a library", [](const KvTest::TempDir& d) { return d.write("notes.so", "not a library\n"); },
			Outcome::NotALibrary, 0, ""},
	};

	for (const ProbeCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string file = c.file(dir);
		const wxString path = wxString::FromUTF8(file.c_str());
		ASSERT_FALSE(KvTest::IsFileMapped(file)) << "the test itself must not hold the library";

		CapturingLog log;
		std::unique_ptr<PluginLibraryProbe> probe;
		wxString diagnostic;
		bool notAPlugin = false;
		try
		{
			probe.reset(new PluginLibraryProbe(path));
		}
		catch (const Exception::NotEnumerablePlugin& ex)
		{
			notAPlugin = true;
			diagnostic = ex.FormatDiagnosticMessage();
			EXPECT_EQ(ex.StreamName, path);
		}
		catch (const Exception::BadStream& ex)
		{
			diagnostic = ex.FormatDiagnosticMessage();
			EXPECT_EQ(ex.StreamName, path);
		}
		EXPECT_TRUE(wxLog::IsEnabled()) << "logging is back on";
		EXPECT_EQ(log.text, "") << "no log line from the loader";

		switch (c.outcome)
		{
			case Outcome::Accepted:
				ASSERT_TRUE(probe);
				EXPECT_EQ(probe->TypeMask, c.typeMask);
				EXPECT_EQ(probe->GetName(), wxString::FromUTF8(c.name));
				EXPECT_NE(probe->GetLibVersion2, nullptr);
				EXPECT_TRUE(KvTest::IsFileMapped(file));
				probe.reset();
				break;
			case Outcome::NotAPlugin:
				EXPECT_TRUE(notAPlugin);
				EXPECT_TRUE(diagnostic.StartsWith(L"File is not a Kolvo plugin")) << diagnostic;
				// The reference: the library has the other two, not GetLibName.
				EXPECT_TRUE(Exports(file, "PS2EgetLibType"));
				EXPECT_TRUE(Exports(file, "PS2EgetLibVersion2"));
				EXPECT_FALSE(Exports(file, "PS2EgetLibName"));
				break;
			case Outcome::NotALibrary:
				EXPECT_FALSE(notAPlugin);
				EXPECT_NE(diagnostic.Find(L"File is not a valid dynamic library."), wxNOT_FOUND) << diagnostic;
				break;
		}
		EXPECT_FALSE(KvTest::IsFileMapped(file)) << "released after the probe";
	}
}
