/*
 * Checks the texts that IniSaver writes into a wxFileConfig and the values that IniLoader makes of
 * such texts. The configuration is parsed from strings in memory; a test then puts a loader or
 * saver over it, passes variables through the entry calls and compares the variables, the stored
 * text or the captured console output. Loading a new text replaces the configuration object, so
 * loaders and savers are built after that step, case by case. The path tests also depend on a
 * global base folder, which their fixture sets and puts back.
 */
#include "Utilities/IniInterface.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <wx/fileconf.h>
#include <wx/sstream.h>

namespace
{
	using KvTest::ConsoleCapture;

	// A configuration object over an ini text, and its text after saving.
	class IniTest : public ::testing::Test
	{
	protected:
		ConsoleCapture console;
		std::unique_ptr<wxFileConfig> config;

		// Starts from an empty configuration, so tests that load no text of their own can still
		// dereference config.
		void SetUp() override { Load(L""); }

		// Destroys the previous configuration, so a loader or saver made over it must not be used
		// after this call. The stream may be local because wxFileConfig reads it to the end in its
		// constructor.
		void Load(const wxString& ini)
		{
			wxStringInputStream in(ini);
			config.reset(new wxFileConfig(in));
		}

		wxString Saved()
		{
			wxStringOutputStream out;
			config->Save(out);
			return out.GetString();
		}

		// Reads past the loader. The marker default tells an absent key from one stored with an
		// empty text.
		wxString Raw(const wxString& key)
		{
			wxString value;
			config->Read(key, &value, L"<missing>");
			return value;
		}
	};

	// The null entry ends the list, so the valid indexes are 0 and 1.
	const wxChar* const RegionNames[] = {L"ntsc", L"pal", nullptr};

	// --------------------------------------------------------------------------------------
	//  Loading typed values
	// --------------------------------------------------------------------------------------
	struct FlagCase
	{
		const wchar_t* stored;
		bool expected;
	};

	TEST_F(IniTest, FlagTexts)
	{
		// Only the exact texts "enabled" and "1" count as true. Any other stored text here, even
		// an empty one, gives false and not the default, which is true in the call below.
		const FlagCase cases[] = {
			{L"enabled", true},
			{L"1", true},
			{L"Enabled", false},
			{L"true", false},
			{L"0", false},
			{L"disabled", false},
			{L"yes", false},
			{L"", false},
		};
		for (const FlagCase& c : cases)
		{
			Load(wxString(L"Flag=") + c.stored + L"\n");
			IniLoader loader(*config);
			// Starts as the opposite of the expected result, so an entry call that leaves the
			// variable alone fails the test.
			bool value = !c.expected;
			loader.Entry(L"Flag", value, true);
			EXPECT_EQ(c.expected, value) << "stored '" << c.stored << "'";
		}
	}

	TEST_F(IniTest, MissingKeysGiveTheDefault)
	{
		IniLoader loader(*config);
		bool flag = false;
		int number = 0;
		uint32_t mask = 0;
		wxString text;
		loader.Entry(L"Flag", flag, true);
		loader.Entry(L"Number", number, 77);
		loader.Entry(L"Mask", mask, 0x80000001u);
		loader.Entry(L"Text", text, wxString(L"deflt"));
		EXPECT_TRUE(flag);
		EXPECT_EQ(77, number);
		EXPECT_EQ(0x80000001u, mask);
		EXPECT_EQ(L"deflt", text);
		EXPECT_TRUE(loader.EntryBitBool(L"Bit", true, true));
		// The bit calls return their result instead of writing through a reference. The current
		// value is 1 and the default 3, so 3 shows that the default was taken.
		EXPECT_EQ(3, loader.EntryBitfield(L"Bits", 1, 3));
	}

	TEST_F(IniTest, IntegerTexts)
	{
		// A trailing blank is accepted, but other leftovers reject the whole text: "12abc" gives
		// -9, not 12. An empty text also gives the default, unlike the fixed-point case further
		// down.
		const struct
		{
			const wchar_t* stored;
			int expected; // default is -9
		} cases[] = {
			{L"12", 12},
			{L"12 ", 12},
			{L"-40", -40},
			{L"12abc", -9},
			{L"abc", -9},
			{L"", -9},
			{L"1.5", -9},
		};
		for (const auto& c : cases)
		{
			// A quoted value keeps its blanks through the file format.
			Load(wxString(L"Number=\"") + c.stored + L"\"\n");
			IniLoader loader(*config);
			int value = 0;
			loader.Entry(L"Number", value, -9);
			EXPECT_EQ(c.expected, value) << "stored '" << c.stored << "'";
		}
	}

	TEST_F(IniTest, UnsignedGoesThroughTheSignedForm)
	{
		// Both values have the top bit set, so their signed 32-bit forms are negative: 0xFFFFFFFF
		// is stored as -1 and 0x80000000 as -2147483648. Loading has to turn them back into the
		// same bits.
		uint32_t all = 0xFFFFFFFFu, high = 0x80000000u;
		{
			IniSaver saver(*config);
			saver.Entry(L"All", all);
			saver.Entry(L"High", high);
		}
		EXPECT_EQ(L"-1", Raw(L"All"));
		EXPECT_EQ(L"-2147483648", Raw(L"High"));

		IniLoader loader(*config);
		uint32_t readAll = 0, readHigh = 0;
		loader.Entry(L"All", readAll);
		loader.Entry(L"High", readHigh);
		EXPECT_EQ(0xFFFFFFFFu, readAll);
		EXPECT_EQ(0x80000000u, readHigh);
	}

	TEST_F(IniTest, FixedPointKeepsTheCurrentValueOnJunkOrMissing)
	{
		Load(L"Ntsc=59.94\nPal=50\nOdd=1.999\nBad=fast\nEmpty=\n");
		IniLoader loader(*config);
		// Raw counts hundredths, so 59.94 gives 5994. Further digits are cut, not rounded: 1.999
		// gives 199, not 200. An empty text reads as zero, while "fast" and the absent key leave
		// 1234 in place.
		const struct
		{
			const wchar_t* key;
			int expected; // start value 1234
		} cases[] = {{L"Ntsc", 5994}, {L"Pal", 5000}, {L"Odd", 199}, {L"Bad", 1234}, {L"Empty", 0}, {L"Missing", 1234}};
		for (const auto& c : cases)
		{
			FixedInt value = FixedInt::FromRaw(1234);
			loader.Entry(c.key, value, FixedInt::FromRaw(777)); // the default is not used
			EXPECT_EQ(c.expected, value.Raw) << c.key;
		}
		EXPECT_TRUE(console.text().IsEmpty()) << "no message for a bad fixed-point text";
	}

	TEST_F(IniTest, PointSizeRectParseOnlyWhenComplete)
	{
		Load(L"P=3,4\nS=640,480\nR=1,2,3,4\nBadP=3\nBadR=1,2,x,4\n");
		IniLoader loader(*config);
		// The bad variables start at 9, which is neither in the stored text nor in the defaults.
		// The result thus shows that a failed parse takes the whole default, with no old value
		// kept and no partly parsed number mixed in.
		wxPoint p, badP(9, 9);
		wxSize s;
		wxRect r, badR(9, 9, 9, 9);
		loader.Entry(L"P", p);
		loader.Entry(L"S", s);
		loader.Entry(L"R", r);
		loader.Entry(L"BadP", badP, wxPoint(7, 8));
		loader.Entry(L"BadR", badR, wxRect(5, 6, 7, 8));
		EXPECT_EQ(wxPoint(3, 4), p);
		EXPECT_EQ(wxSize(640, 480), s);
		EXPECT_EQ(wxRect(1, 2, 3, 4), r);
		EXPECT_EQ(wxPoint(7, 8), badP);
		EXPECT_EQ(wxRect(5, 6, 7, 8), badR);
	}

	// --------------------------------------------------------------------------------------
	//  Saving
	// --------------------------------------------------------------------------------------
	TEST_F(IniTest, SaverTextForms)
	{
		{
			IniSaver saver(*config);
			bool on = true, off = false;
			int n = -5;
			FixedInt rate = FixedInt::FromRaw(5994);
			wxPoint p(1, 2);
			wxSize s(3, 4);
			wxRect r(5, 6, 7, 8);
			wxString t(L"some text");
			saver.Entry(L"On", on);
			saver.Entry(L"Off", off);
			saver.Entry(L"N", n);
			saver.Entry(L"Rate", rate);
			saver.Entry(L"P", p);
			saver.Entry(L"S", s);
			saver.Entry(L"R", r);
			saver.Entry(L"T", t);
			// When saving, the bit calls return the value they were given, 6 and false, and not
			// the defaults 0 and true.
			EXPECT_EQ(6, saver.EntryBitfield(L"Bits", 6, 0));
			EXPECT_FALSE(saver.EntryBitBool(L"Bit", false, true));
		}
		// Compares the whole text, so the order of the lines must follow the order of the calls as
		// well.
		EXPECT_EQ(L"On=enabled\nOff=disabled\nN=-5\nRate=59.94\nP=1,2\nS=3,4\nR=5,6,7,8\nT=some text\nBits=6\nBit=disabled\n",
			Saved());
	}

	TEST_F(IniTest, WithoutConfigurationLoaderGivesDefaultsAndSaverWritesNothing)
	{
		// The cast gives the null the type of a configuration pointer; the other tests pass a
		// reference.
		IniLoader loader(static_cast<wxConfigBase*>(nullptr));
		EXPECT_TRUE(loader.IsLoading());
		int n = 1;
		wxString t(L"x");
		FixedInt f = FixedInt::FromRaw(55);
		int region = 0;
		wxDirName dir(L"/now");
		loader.Entry(L"N", n, 42);
		loader.Entry(L"T", t, wxString(L"def"));
		loader.Entry(L"F", f, FixedInt::FromRaw(99));
		loader.EnumEntry(L"Region", region, RegionNames, 1);
		loader.Entry(L"Dir", dir, wxDirName(L"/def"));
		// The default as given: neither resolved against the base nor normalised.
		wxFileName relativeFile(L"/now.bin"), absoluteFile(L"/now.bin");
		loader.Entry(L"Rel", relativeFile, wxFileName(L"bios/scph.bin"), true);
		loader.Entry(L"Abs", absoluteFile, wxFileName(L"/a/../b.bin"));
		EXPECT_EQ(L"bios/scph.bin", relativeFile.GetFullPath());
		EXPECT_EQ(L"/a/../b.bin", absoluteFile.GetFullPath());
		EXPECT_EQ(42, n);
		EXPECT_EQ(L"def", t);
		EXPECT_EQ(55, f.Raw) << "fixed-point keeps its current value";
		EXPECT_EQ(1, region);
		EXPECT_EQ(L"/def", dir.ToString());
		EXPECT_TRUE(loader.EntryBitBool(L"B", false, true));
		EXPECT_EQ(2, loader.EntryBitfield(L"Bf", 5, 2));

		IniSaver saver(static_cast<wxConfigBase*>(nullptr));
		EXPECT_TRUE(saver.IsSaving());
		saver.Entry(L"N", n);
		// With nothing to write to, the saver still returns the current value 5, where the loader
		// above returned the default 2.
		EXPECT_EQ(5, saver.EntryBitfield(L"Bf", 5, 2));
		EXPECT_TRUE(saver.EntryBitBool(L"B", true, false));
		EXPECT_TRUE(Saved().IsEmpty());
	}

	TEST_F(IniTest, ScopedGroupsNestAndLeave)
	{
		{
			IniSaver saver(*config);
			int a = 1, b = 2, c = 3;
			{
				ScopedIniGroup outer(saver, L"EmuCore");
				{
					// These two leave in reverse order at the closing brace, Recompiler and then
					// CPU, so B lands in EmuCore.
					ScopedIniGroup inner(saver, L"CPU");
					ScopedIniGroup innermost(saver, L"Recompiler");
					saver.Entry(L"A", a);
				}
				saver.Entry(L"B", b);
			}
			saver.Entry(L"C", c);
		}
		// wxFileConfig reports its root as an empty path. The keys below start with a slash, so
		// their lookup does not depend on the current group.
		EXPECT_TRUE(config->GetPath().IsEmpty()) << "back at the root";
		EXPECT_EQ(L"1", Raw(L"/EmuCore/CPU/Recompiler/A"));
		EXPECT_EQ(L"2", Raw(L"/EmuCore/B"));
		EXPECT_EQ(L"3", Raw(L"/C"));
	}

	// --------------------------------------------------------------------------------------
	//  Enumerations
	// --------------------------------------------------------------------------------------
	TEST_F(IniTest, EnumLoad)
	{
		const struct
		{
			const wchar_t* ini;
			// The last valid index is 1, so defaults of 2 and 5 are both cut to 1. The cut is
			// reported even when the stored name is found, as with "pal" and 2. Names match by
			// case, so "PAL" falls back to index 0.
			int defvalue;
			int expected;
			const wchar_t* message; // expected console text, or empty
		} cases[] = {
			{L"Region=pal\n", 0, 1, L""},
			{L"Region=ntsc\n", 1, 0, L""},
			{L"", 1, 1, L""},
			{L"Region=PAL\n", 0, 0,
				L"(LoadSettings) Warning: Unrecognized value 'PAL' on key 'Region'\n\tUsing the default setting of 'ntsc'."},
			{L"Region=pal\n", 2, 1, L"(LoadSettings) Default enumeration index is out of bounds. Truncating."},
			{L"Region=junk\n", 5, 1, L"(LoadSettings) Default enumeration index is out of bounds. Truncating."},
		};
		for (const auto& c : cases)
		{
			Load(c.ini);
			// The capture lasts for the whole test; without this, a warning from one case would
			// still be there when a later case expects silence.
			console.clear();
			IniLoader loader(*config);
			// No case expects -3, so an untouched variable shows up as a failure.
			int region = -3;
			loader.EnumEntry(L"Region", region, RegionNames, c.defvalue);
			EXPECT_EQ(c.expected, region) << c.ini << " default " << c.defvalue;
			if (*c.message)
				EXPECT_TRUE(console.text().Contains(c.message)) << console.text();
			else
				EXPECT_TRUE(console.text().IsEmpty()) << console.text();
		}
	}

	TEST_F(IniTest, EnumSaveWritesTheNameAndRepairsABadIndex)
	{
		enum Region
		{
			Ntsc,
			Pal
		};
		{
			IniSaver saver(*config);
			Region good = Pal;
			int bad = 7;
			saver.EnumEntry(L"Good", good, RegionNames, Ntsc);
			// Checked between the two saves, so the messages tested at the end can only come from
			// the bad index.
			EXPECT_TRUE(console.text().IsEmpty());
			saver.EnumEntry(L"Bad", bad, RegionNames, 0);
			EXPECT_EQ(0, bad) << "the caller's index is repaired";
		}
		EXPECT_EQ(L"Good=pal\nBad=ntsc\n", Saved());
		EXPECT_TRUE(console.text().Contains(L"(SaveSettings) An illegal enumerated index was detected when saving 'Bad'"));
		EXPECT_TRUE(console.text().Contains(L"Illegal Value: 7"));
		EXPECT_TRUE(console.text().Contains(L"Using Default: 0 (ntsc)"));
	}

	TEST_F(IniTest, EnumWithEmptyListDoesNothing)
	{
		// With only the end mark there is no name to choose, so loader and saver both leave the
		// index at 4 instead of taking the default 0.
		const wxChar* const none[] = {nullptr};
		int index = 4;
		IniLoader loader(*config);
		loader.EnumEntry(L"E", index, none, 0);
		EXPECT_EQ(4, index);
		IniSaver saver(*config);
		saver.EnumEntry(L"E", index, none, 0);
		EXPECT_EQ(4, index);
		EXPECT_TRUE(Saved().IsEmpty());
		EXPECT_EQ(0, CountEnumNames(none));
		EXPECT_EQ(2, CountEnumNames(RegionNames));
	}

	// --------------------------------------------------------------------------------------
	//  Files and folders
	// --------------------------------------------------------------------------------------
	class IniPathTest : public IniTest
	{
	protected:
		wxDirName savedBase;
		void SetUp() override
		{
			// The override replaces the base set-up, which must still run because it creates
			// config.
			IniTest::SetUp();
			savedBase = RelativePathBase;
			RelativePathBase = L"/emu/base";
		}
		void TearDown() override
		{
			// The base folder is shared by the whole process; left changed, it would alter how
			// later tests resolve paths.
			RelativePathBase = savedBase;
			IniTest::TearDown();
		}
	};

	TEST_F(IniPathTest, SaverWritesPathsInsideTheBaseRelative)
	{
		const struct
		{
			const wchar_t* path;
			bool allowRelative;
			const wchar_t* written;
		} cases[] = {
			{L"/emu/base/bios/scph.bin", true, L"bios/scph.bin"},
			{L"/emu/base/scph.bin", true, L"scph.bin"},
			{L"/emu/other/scph.bin", true, L"/emu/other/scph.bin"},   // outside: absolute
			{L"/emu/base/../other/x.bin", true, L"/emu/other/x.bin"}, // normalised first
			{L"/emu/base/bios/scph.bin", false, L"/emu/base/bios/scph.bin"},
			{L"relative/x.bin", true, L"relative/x.bin"}, // not absolute: unchanged
		};
		for (const auto& c : cases)
		{
			Load(L"");
			{
				IniSaver saver(*config);
				wxFileName file(c.path);
				saver.Entry(L"File", file, wxFileName(), c.allowRelative);
			}
			EXPECT_EQ(wxString(c.written), Raw(L"File")) << c.path;
		}
	}

	TEST_F(IniPathTest, FolderSaverAndLoaderRoundTrip)
	{
		// The base folder itself is written as "." because an empty folder text loads as the
		// default, so it would come back as /default.
		const struct
		{
			const wchar_t* folder;
			const wchar_t* written;
		} cases[] = {
			{L"/emu/base/memcards", L"memcards"},
			{L"/emu/base/a/b", L"a/b"},
			{L"/emu/base", L"."},
			{L"/emu/basement", L"/emu/basement"}, // a name prefix is no containment
			{L"/elsewhere/sstates", L"/elsewhere/sstates"},
		};
		for (const auto& c : cases)
		{
			Load(L"");
			{
				IniSaver saver(*config);
				wxDirName dir(c.folder);
				saver.Entry(L"Dir", dir, wxDirName(), true);
			}
			EXPECT_EQ(wxString(c.written), Raw(L"Dir")) << c.folder;

			IniLoader loader(*config);
			wxDirName back;
			loader.Entry(L"Dir", back, wxDirName(L"/default"), true);
			EXPECT_EQ(wxString(c.folder), back.ToString());
		}
	}

	TEST_F(IniPathTest, LoaderResolvesRelativeTexts)
	{
		// Relative texts are joined to /emu/base and then normalised, so "../sstates" becomes
		// /emu/sstates. The absolute path skips the join but still loses its "." part.
		Load(L"File=bios/../bios/scph.bin\nAbs=/x/./y/z.bin\nDir=../sstates\nEmptyDir=\n");
		IniLoader loader(*config);
		wxFileName file, abs, missing;
		wxDirName dir, emptyDir;
		loader.Entry(L"File", file, wxFileName(), true);
		loader.Entry(L"Abs", abs, wxFileName(), true);
		loader.Entry(L"Missing", missing, wxFileName(L"/emu/base/dflt.bin"), true);
		loader.Entry(L"Dir", dir, wxDirName(), true);
		loader.Entry(L"EmptyDir", emptyDir, wxDirName(L"/emu/default"), true);
		EXPECT_EQ(L"/emu/base/bios/scph.bin", file.GetFullPath());
		EXPECT_EQ(L"/x/y/z.bin", abs.GetFullPath());
		EXPECT_EQ(L"/emu/base/dflt.bin", missing.GetFullPath());
		EXPECT_EQ(L"/emu/sstates", dir.ToString());
		EXPECT_EQ(L"/emu/default", emptyDir.ToString()) << "an empty folder key gives the default";
	}

	TEST_F(IniPathTest, MissingFolderIsRecordedEmptyWhenRecordingDefaults)
	{
		// In this mode wxWidgets writes the default passed to a read into the configuration when
		// the key is absent.
		config->SetRecordDefaults(true);
		IniLoader loader(*config);
		wxDirName dir;
		loader.Entry(L"Dir", dir, wxDirName(L"/emu/default"));
		EXPECT_EQ(L"/emu/default", dir.ToString());
		// Raw would return its marker for an absent key, so the empty text shows that the key was
		// created without the default folder in it.
		EXPECT_EQ(L"", Raw(L"Dir"));
	}
} // namespace
