// The command line through the toolkit's parser, as the program declares it:
// what each entry fills in the start-up request and the overrides, the
// order and texts of the usage, and what the parser refuses.
#include "gui/app/AppCommandLine.h"
#include "gui/app/AppSettingsFiles.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <string>
#include <vector>

namespace
{
	using KvTest::ConsoleCapture;
	using KvTest::TempDir;

	// The parser of the program with the arguments, parsed: 0, -1 for help, else an error.
	struct ParsedLine
	{
		wxCmdLineParser parser;
		int result;

		// Takes the strings by value because the parser wants writable char pointers, which data()
		// gives only on strings of its own. The parser copies the arguments, so both vectors may
		// go when the constructor ends.
		explicit ParsedLine(std::vector<std::string> args)
		{
			// The parser skips the first argument as the program's name. It is inserted before the
			// pointers are collected, as a later insertion would move the strings and leave the
			// pointers dangling.
			args.insert(args.begin(), "kolvo");
			std::vector<char*> argv;
			for (std::string& arg : args)
				argv.push_back(arg.data());
			// The closing null is not counted: for "--bogus" the count passed is 2, while argv
			// holds three pointers.
			argv.push_back(nullptr);
			DeclareCommandLine(parser);
			parser.SetCmdLine(int(args.size()), argv.data());
			// With false the parser does not show the usage by itself on help or an error; the
			// tests read only the result.
			result = parser.Parse(false);
		}
	};

	// What the two parse functions fill in from one command line; go is the answer of
	// ParseCommandLineOverrides.
	struct Results
	{
		StartupRequest request;
		CommandLineOverrides overrides;
		SettingsFileOverrides files;
		bool go = false;
	};

	// For lines that must parse. The check is an EXPECT because an ASSERT cannot be used in a
	// function that returns a value, so after a failure the results are still filled in and
	// returned.
	Results Parse(std::vector<std::string> args)
	{
		ParsedLine line(std::move(args));
		EXPECT_EQ(line.result, 0);
		Results out;
		ParseStartupRequest(line.parser, out.request);
		out.go = ParseCommandLineOverrides(line.parser, out.overrides, out.files);
		return out;
	}

	// A name given relative to the working folder, as the program stores it.
	wxString Absolute(const wxString& path) { return path.StartsWith(L"/") ? path : wxGetCwd() + L"/" + path; }
} // namespace

TEST(CommandLine, NothingGivenAsksForNothing)
{
	const Results r = Parse({});
	EXPECT_TRUE(r.go);
	EXPECT_FALSE(r.request.autoBoot);
	// An empty tray is also the source when nothing is asked for; autoBoot is what tells this from
	// an explicit --nodisc.
	EXPECT_EQ(r.request.cdvdSource, CDVDsrc_NoDisc);
	EXPECT_TRUE(r.request.isoFile.IsEmpty());
	EXPECT_FALSE(r.request.wizardForced || r.request.consoleForced || r.request.portableRequested || r.request.fullBoot);
	EXPECT_EQ(r.overrides.gsWindowMode, 0);
	EXPECT_FALSE(r.overrides.speedhacksOff || r.overrides.customGamefixes);
	EXPECT_EQ(r.overrides.gamefixes.bitset, 0u);
	for (const wxFileName& plugin : r.overrides.Filenames.Plugins)
		EXPECT_FALSE(plugin.IsOk());
	EXPECT_FALSE(r.overrides.Filenames.Bios.IsOk());
	EXPECT_TRUE(r.files.SettingsFolder.ToString().IsEmpty());
}

TEST(CommandLine, GsWindowModeWindowedWinsOverFullscreen)
{
	struct Case
	{
		std::vector<std::string> args;
		int mode;
	};
	// Mode 0 means neither option was given. The last two rows give both options in either order,
	// so the result cannot depend on which came last.
	const Case cases[] = {
		{{"--fullscreen"}, 2},
		{{"--windowed"}, 1},
		{{"--fullscreen", "--windowed"}, 1},
		{{"--windowed", "--fullscreen"}, 1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Parse(c.args).overrides.gsWindowMode, c.mode) << c.args[0];
}

// The source and the image are separate results: --usecd and --nodisc decide the source even
// beside an image, while isoFile still names that image. An ELF file alone leaves the tray empty,
// and with an image the disc source is the image.
TEST(CommandLine, DiscSourceOfImageCdvdPluginElfAndEmptyTray)
{
	struct Case
	{
		std::vector<std::string> args;
		CdvdSourceType source;
		const char* iso; // relative to the working folder; null for none
		const char* elf;
	};
	const Case cases[] = {
		{{"game.iso"}, CDVDsrc_Iso, "game.iso", nullptr},
		// The image stays the current one, though the plug-in boots.
		{{"game.iso", "--usecd"}, CDVDsrc_Plugin, "game.iso", nullptr},
		{{"--usecd"}, CDVDsrc_Plugin, nullptr, nullptr},
		{{"--elf", "/games/demo.elf"}, CDVDsrc_NoDisc, nullptr, "/games/demo.elf"},
		{{"--nodisc"}, CDVDsrc_NoDisc, nullptr, nullptr},
		{{"game.iso", "--nodisc"}, CDVDsrc_NoDisc, "game.iso", nullptr},
		{{"--elf", "demo.elf", "game.iso"}, CDVDsrc_Iso, "game.iso", "demo.elf"},
	};
	for (const Case& c : cases)
	{
		const StartupRequest r = Parse(c.args).request;
		SCOPED_TRACE(c.args[0]);
		EXPECT_TRUE(r.autoBoot);
		EXPECT_EQ(r.cdvdSource, c.source);
		// A null expects an empty string. "game.iso" is expected as the working folder, a slash
		// and "game.iso", while "/games/demo.elf" starts with a slash and stays as it is.
		EXPECT_EQ(r.isoFile, c.iso ? Absolute(c.iso) : wxString());
		EXPECT_EQ(r.elfFile, c.elf ? Absolute(c.elf) : wxString());
	}
}

TEST(CommandLine, RequestFlags)
{
	const StartupRequest r = Parse({"--console", "--fullboot", "--forcewiz", "--portable"}).request;
	EXPECT_TRUE(r.consoleForced);
	EXPECT_TRUE(r.fullBoot);
	EXPECT_TRUE(r.wizardForced);
	EXPECT_TRUE(r.portableRequested);
	// These four options change how the program starts, but none of them, not even --fullboot,
	// asks for a boot.
	EXPECT_FALSE(r.autoBoot);
	EXPECT_TRUE(Parse({"--nohacks"}).overrides.speedhacksOff);
}

TEST(CommandLine, GamefixListSetsTheNamedFixesOnly)
{
	const CommandLineOverrides pipe = Parse({"--gamefixes", "VuAddSub|FpuMul"}).overrides;
	EXPECT_TRUE(pipe.customGamefixes);
	// Each fix has the bit of its number. Comparing the whole bitset, not just testing two bits,
	// shows that no other fix was switched on.
	EXPECT_EQ(pipe.gamefixes.bitset, (1u << Fix_VuAddSub) | (1u << Fix_FpuMul));

	// Commas, any letter case; an unknown name is skipped.
	const CommandLineOverrides comma = Parse({"--gamefixes=goemontlb,NoSuchFix,,EETiming"}).overrides;
	// Here the value is joined with "=" where the case above gives it as its own argument. The
	// empty item between the two commas is skipped like the unknown name.
	EXPECT_TRUE(comma.customGamefixes);
	EXPECT_EQ(comma.gamefixes.bitset, (1u << Fix_GoemonTlb) | (1u << Fix_EETiming));
}

TEST(CommandLine, ConfigPathAndFileFillTheSettingsOverridesWithWarnings)
{
	// Must exist before Parse, because the override lines are printed while the options are read.
	ConsoleCapture console;
	const Results r = Parse({"--cfgpath", "/home/user/kolvo-test", "--cfg", "other_vm.ini"});
	// The expected folder also goes through wxDirName, so both sides are written in the same form.
	EXPECT_EQ(r.files.SettingsFolder.ToString(), wxDirName(L"/home/user/kolvo-test").ToString());
	// Unlike the image and the ELF file, this name is stored as given, without the working folder.
	EXPECT_EQ(r.files.VmSettingsFile.GetFullPath(), L"other_vm.ini");
	EXPECT_EQ(console.count(L"Config path override: /home/user/kolvo-test", ConsoleColor::BoldOrange), 1);
	EXPECT_EQ(console.count(L"Config file override: other_vm.ini", ConsoleColor::BoldOrange), 1);
}

TEST(CommandLine, PluginOptionNamingAFileOverridesThatPluginOnly)
{
	TempDir dir("kv_cmdline");
	// One byte of content is enough: the option is accepted although the file is no real library.
	const std::string spu2 = dir.write("libspu2test.so", "x");
	ConsoleCapture console;
	const Results r = Parse({"--spu2", spu2});
	EXPECT_TRUE(r.go);
	EXPECT_EQ(r.overrides.Filenames.Plugins[PluginId_SPU2].GetFullPath(), wxString(spu2));
	EXPECT_EQ(console.count(L"SPU2 override: " + wxString(spu2), ConsoleColor::BoldOrange), 1);
	for (int id = 0; id < PluginId_Count; ++id)
		if (id != PluginId_SPU2)
			EXPECT_FALSE(r.overrides.Filenames.Plugins[id].IsOk()) << id;
}

TEST(CommandLine, HelpAndParseErrors)
{
	struct Case
	{
		std::vector<std::string> args;
		int result; // -1 help, 1 error
	};
	// Besides the help and the unknown option, the rows cover options that lack their value and a
	// second image where one is allowed.
	const Case cases[] = {
		{{"--help"}, -1},
		{{"-h"}, -1},
		{{"--bogus"}, 1},
		// Every entry but help is a long one.
		{{"-nogui"}, 1},
		{{"--cfgpath"}, 1},
		{{"--gs"}, 1},
		{{"one.iso", "two.iso"}, 1},
	};
	for (const Case& c : cases)
	{
		const ParsedLine line(c.args);
		// Only the sign of the parser's result matters, so any positive value is folded to 1
		// before the comparison.
		EXPECT_EQ(line.result < 0 ? -1 : line.result > 0 ? 1
														 : 0,
			c.result)
			<< c.args[0];
	}
}

TEST(CommandLine, UsageListsTheEntriesInOrderWithTheBanner)
{
	ParsedLine line({});
	const wxString usage = line.parser.GetUsageString();
	EXPECT_TRUE(usage.StartsWith(CommandLineBanner())) << usage;
	EXPECT_TRUE(usage.Contains(L"All options are for the current session only and will not be saved."));
	EXPECT_TRUE(usage.Contains(L"[IsoFile]"));

	// "--cfg=" needs its equals sign: the search for it starts at the place where "--cfgpath" was
	// found, and a bare "--cfg" would match there again.
	const wxChar* const order[] = {L"--help", L"--console", L"--fullscreen", L"--windowed", L"--nogui", L"--elf",
		L"--nodisc", L"--usecd", L"--nohacks", L"--gamefixes", L"--fullboot", L"--cfgpath", L"--cfg=",
		L"--forcewiz", L"--portable", L"--gs", L"--pad", L"--spu2", L"--cdvd", L"--usb", L"--fw", L"--dev9"};
	// The list after the usage line.
	const size_t listStart = usage.find(L"[IsoFile]");
	size_t last = listStart;
	for (const wxChar* entry : order)
	{
		const size_t at = usage.find(entry, last);
		ASSERT_NE(at, wxString::npos) << wxString(entry) << "\n"
									  << usage;
		// The next search starts here, so an entry listed too early is not found at its own place.
		last = at;
	}
	// The names of the fixes are joined with commas in the help text; these two checks look at the
	// start of that list and at a later name.
	EXPECT_TRUE(usage.Contains(L"VuAddSub,VuClipFlag,")) << usage;
	EXPECT_TRUE(usage.Contains(L",GoemonTlb")) << usage;
	EXPECT_TRUE(usage.Contains(L"specify the file to use as the DEV9 plugin"));
}
