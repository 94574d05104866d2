// BIOS identification from self-made images, the selector's check, and the
// loader with its modules, checksum and error reports.

#include "system/BiosImage.h"

#include "memory/Memory.h"
#include "support/BiosImageFiles.h"
#include "support/ConsoleCapture.h"
#include "support/MemmapMachine.h"
#include "support/TempDir.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <wx/wfstream.h>

using KvTest::BuildBiosImage;
using KvTest::RomText;
using KvTest::StandardBiosImage;

namespace
{
	// The range constructor keeps zero bytes, which a conversion from a C string would stop at.
	std::string AsString(const std::vector<uint8_t>& bytes)
	{
		return std::string(bytes.begin(), bytes.end());
	}

	// Filler for the RESET entry. The tests look at the directory and the version text, not at
	// these bytes.
	const std::vector<uint8_t> Code(16, 0x11);

	// The two pointers select one of three outcomes. A description means success, a diagnostic
	// without a description means that this tag is reported missing, and null for both means that
	// the stream ended too early.
	struct IdentifyCase
	{
		const char* what;
		std::vector<uint8_t> image;
		uint32_t version;
		const char* description; // null: fails
		const char* diagnostic;  // of the failure; null: the end-of-stream error
	};

	// A 2 MiB image whose directory covers 4 MiB (the last entry claims the rest).
	std::vector<uint8_t> HalfPresentImage()
	{
		std::vector<uint8_t> image = BuildBiosImage(
			{{"RESET", Code}, {"ROMDIR", {}}, {"ROMVER", RomText("0160EC20001027")}, {"EXTRA", {}, 0x400000 - 128}});
		// Only 0x200000 of the 0x400000 bytes the directory accounts for remain, which is where
		// the "50%" in the expected description comes from.
		image.resize(0x200000, 0);
		return image;
	}

	std::vector<uint8_t> WithoutTerminator()
	{
		std::vector<uint8_t> image = BuildBiosImage({{"RESET", Code}, {"ROMDIR", {}}});
		// Removes the final 16-byte record, so a reader looking for the terminator runs into the
		// end of the file.
		image.resize(image.size() - 16); // the directory is last
		return image;
	}

	// 8 MiB and a little more without a "RESET" record.
	std::vector<uint8_t> LongImageWithoutReset()
	{
		// The length decides which error is expected. Past 8 MiB the search gives up and reports
		// the missing RESET tag, while the 0x1000-byte file of the same filler simply ends first.
		return std::vector<uint8_t>(0x800000 + 64, 0x5A);
	}
} // namespace

TEST(BiosImage, IdentifiesImagesFromTheirDirectory)
{
	// The version holds the major number in the high byte and the minor in the low byte: "0160"
	// gives 1 * 256 + 60 = 0x13C. In "0809" both parts are invalid as octal and count as 0,
	// although the description still shows v08.09. The date is turned round, so 20001027 becomes
	// 27/10/2000.
	const IdentifyCase cases[] = {
		{"the common image", StandardBiosImage(Code), 0x13C, "Europe  v01.60(27/10/2000)  Console", nullptr},
		{"an unknown zone stands for itself", StandardBiosImage(Code, "0160ZC20001027"), 0x13C,
			"Z       v01.60(27/10/2000)  Console", nullptr},
		{"a development kind", StandardBiosImage(Code, "0200JD20050312"), 0x200, "Japan   v02.00(12/03/2005)  Devel",
			nullptr},
		{"08 and 09 read as octal give 0, an unknown kind is empty", StandardBiosImage(Code, "0809AQ19991231"), 0,
			"USA     v08.09(31/12/1999)  ", nullptr},
		{"the percentage of a short image", HalfPresentImage(), 0x13C, "Europe  v01.60(27/10/2000)  Console 50%",
			nullptr},
		{"no ROMVER entry", BuildBiosImage({{"RESET", Code}, {"ROMDIR", {}}}), 0, nullptr,
			"ROMDIR"},
		{"no RESET in a short file", std::vector<uint8_t>(0x1000, 0x5A), 0, nullptr, nullptr},
		{"no RESET in more than 8 MiB", LongImageWithoutReset(), 0, nullptr, "RESET"},
		{"a directory without its terminator", WithoutTerminator(), 0, nullptr, nullptr},
		{"a ROMVER entry past the end", BuildBiosImage({{"RESET", Code}, {"ROMDIR", {}}, {"ROMVER", {}, 14}}), 0,
			nullptr, nullptr},
	};
	KvTest::TempDir dir("kv_bios");
	KvTest::ConsoleCapture console;
	for (const IdentifyCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string path = dir.write("image.bin", AsString(c.image));
		const wxString name = wxString::FromUTF8(path.c_str());
		wxString description;
		// IsBiosFileValid reports a bad image by returning false. IdentifyBios, called below on
		// the same file, throws instead.
		EXPECT_EQ(IsBiosFileValid(name, description), c.description != nullptr);

		InputStreamReader stream(name, new wxFileInputStream(name));
		// No case expects 0xFFFF, so a version that was never written cannot pass.
		uint32_t version = 0xFFFF;
		wxString zone;
		// The check above may have filled this already, and only the text from IdentifyBios should
		// count.
		description.clear();
		try
		{
			IdentifyBios(stream, version, description, zone);
			// Stops the test on an unexpected success, before the null description would be used
			// below.
			ASSERT_NE(c.description, nullptr) << "identified as " << description.utf8_str();
			EXPECT_EQ(version, c.version);
			EXPECT_EQ(description, wxString::FromUTF8(c.description));
		}
		catch (const Exception::BadStream& ex)
		{
			ASSERT_EQ(c.description, nullptr) << ex.FormatDiagnosticMessage().utf8_str();
			EXPECT_EQ(ex.StreamName, name);
			// EndOfStream is caught here through its base class BadStream. A missing tag is
			// recognised by its message, and an early end by the dynamic type. Without a ROMVER
			// entry the tag named is ROMDIR.
			if (c.diagnostic)
			{
				EXPECT_EQ(ex.DiagnosticMessage(),
					wxString::Format(L"BIOS version check failed: '%s' tag could not be found.", c.diagnostic));
				EXPECT_EQ(ex.UserMessage(), L"The selected BIOS file is not a valid PS2 BIOS.  Please re-configure.");
			}
			else
				EXPECT_NE(dynamic_cast<const Exception::EndOfStream*>(&ex), nullptr);
		}
	}
	wxString description;
	EXPECT_FALSE(IsBiosFileValid(wxString::FromUTF8((dir / "missing.bin").c_str()), description));
}

class BiosLoad : public ::testing::Test
{
protected:
	KvTest::TempDir dir{"kv_bios_load"};
	KvTest::ConsoleCapture console;

	void SetUp() override { MemmapTest::Machine::Get(); }
	void TearDown() override
	{
		// The path and the loaded ROM are global, and these tests replace both. Loading the common
		// test BIOS again keeps later tests from running with a leftover image.
		eeBiosPathOverride = wxFileName(wxString::FromUTF8(MemmapTest::WriteTestBios().c_str()));
		LoadBiosImage();
	}

	void Use(const std::string& path) { eeBiosPathOverride = wxFileName(wxString::FromUTF8(path.c_str())); }

	// The failure LoadBiosImage reports for the image in use.
	Exception::BiosLoadFailed Failure()
	{
		// The exception is returned by value, so its texts can be checked after the handler has
		// ended. Any other exception type leaves this function and fails the test.
		try
		{
			LoadBiosImage();
		}
		catch (const Exception::BiosLoadFailed& ex)
		{
			return ex;
		}
		ADD_FAILURE() << "the image loaded";
		// ADD_FAILURE does not end the function, so the caller still needs an object to compare.
		return Exception::BiosLoadFailed();
	}
};

TEST_F(BiosLoad, SetsTheIdentityAndLoadsTheModulesBesideTheImage)
{
	const std::string image = dir.write("image.bin", AsString(StandardBiosImage(Code)));
	dir.write("image.rom1", std::string(0x100, 'A'));        // only with the extension replaced
	dir.write("image.bin.rom2", std::string(0x100000, 'B')); // 1 MiB: the first 512 KiB
	// A marker for two checks: no erom file exists, so loading must leave this area alone, and a
	// rom2 read beyond 512 KiB would overwrite it with B.
	std::memset(eeMemBase->EROM, 0x77, 16);
	Use(image);
	ASSERT_TRUE(LoadBiosImage());

	EXPECT_EQ(BiosVersion, 0x13Cu);
	EXPECT_EQ(BiosDescription, L"Europe  v01.60(27/10/2000)  Console");
	// The checksum is the XOR of all 32-bit words in the whole ROM area, including the part behind
	// the short image. It is worked out again here from the loaded memory.
	uint32_t sum = 0;
	for (size_t at = 0; at < sizeof(eeMemBase->ROM); at += 4)
	{
		uint32_t word;
		// Copying the bytes avoids reading the byte array through a pointer of another type.
		std::memcpy(&word, eeMemBase->ROM + at, 4);
		sum ^= word;
	}
	EXPECT_EQ(BiosChecksum, sum);
	EXPECT_NE(BiosChecksum, 0u);
	// The last of the file's 0x100 bytes, which shows that the module was read to its end.
	EXPECT_EQ(eeMemBase->ROM1[0xFF], 'A');
	EXPECT_EQ(eeMemBase->ROM2[sizeof(eeMemBase->ROM2) - 1], 'B');
	EXPECT_EQ(eeMemBase->EROM[0], 0x77) << "the 512 KiB limit keeps rom2 out of the next area";
	EXPECT_TRUE(console.saw(L"Bios Found: Europe  v01.60(27/10/2000)  Console"));
	EXPECT_TRUE(console.saw(L"BIOS erom module not found, skipping..."));
}

TEST_F(BiosLoad, FailuresCarryTheirTextsAsBiosLoadFailed)
{
	struct Case
	{
		const char* what;
		std::string path;
		const wchar_t* diagnostic;
		const wchar_t* user;
	};
	const std::string noReset = dir.write("noreset.bin", std::string(0x400000, 'x'));
	// The files are written while this table is built, so they all exist before the first load.
	// The folder's trailing slash leaves the path without a file name, which counts as not
	// configured and not as a missing file.
	const Case cases[] = {
		{"a folder", dir.path() + "/", L"BIOS has not been configured, or the configuration has been corrupted.",
			L"The PS2 BIOS could not be loaded.  The BIOS has not been configured, or the configuration has been corrupted.  Please re-configure."},
		{"a missing file", dir / "missing.bin", L"Configured BIOS file does not exist, or has a file size of zero.",
			L"The configured BIOS file does not exist.  Please re-configure."},
		{"an empty file", dir.write("empty.bin", ""), L"Configured BIOS file does not exist, or has a file size of zero.",
			L"The configured BIOS file does not exist.  Please re-configure."},
		{"no ROMVER", dir.write("noromver.bin", AsString(BuildBiosImage({{"RESET", Code}, {"ROMDIR", {}}}))),
			L"BIOS version check failed: 'ROMDIR' tag could not be found.",
			L"The selected BIOS file is not a valid PS2 BIOS.  Please re-configure."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Use(c.path);
		const Exception::BiosLoadFailed ex = Failure();
		// Whatever the cause, the exception names the configured path.
		EXPECT_EQ(ex.StreamName, eeBiosPathOverride.GetFullPath());
		EXPECT_EQ(ex.DiagnosticMessage(), c.diagnostic);
		EXPECT_EQ(ex.UserMessage(), c.user);
	}
	// The 4 MiB ROM area of an image without "RESET" ends first.
	Use(noReset);
	const Exception::BiosLoadFailed ex = Failure();
	EXPECT_EQ(ex.DiagnosticMessage(), L"Unexpected end of file or stream.");
}
