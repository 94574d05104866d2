/*
 * Checks the EmuCoreSettings record: its defaults, its ini text, its comparison, and the rules
 * applied to single groups. Saving and loading both go through the record's LoadSave, which is
 * handed an IniSaver or an IniLoader over a configuration held in memory, so only the golden file
 * is read from disk. The last tests work on program-wide state, namely EmuConfig and the
 * processor's SSE control register, and put both back before they end.
 */
#include "settings/Config.h"

#include "Utilities/IniInterface.h"
#include "x86emitter/CpuDetect.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <xmmintrin.h>

namespace
{
	using KvTest::ConsoleCapture;

	// Reads in binary so that line endings are compared as stored. A file that cannot be opened
	// gives an empty string.
	std::string ReadFileBytes(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream bytes;
		bytes << in.rdbuf();
		return bytes.str();
	}

	class ConfigTest : public ::testing::Test
	{
	protected:
		ConsoleCapture console;

		// Starts from an empty configuration, so the text holds only what LoadSave writes. The
		// saver's block ends before the text is produced, so anything it does on destruction is
		// included.
		static wxString Save(EmuCoreSettings& settings)
		{
			wxStringInputStream empty(wxEmptyString);
			wxFileConfig config(empty);
			{
				IniSaver saver(config);
				settings.LoadSave(saver);
			}
			wxStringOutputStream out;
			config.Save(out);
			return out.GetString();
		}

		// Changes the given record in place. Keys that the text lacks leave their members alone,
		// so the result depends on what the record held before.
		static void Load(EmuCoreSettings& settings, const wxString& ini)
		{
			wxStringInputStream in(ini);
			wxFileConfig config(in);
			IniLoader loader(config);
			settings.LoadSave(loader);
		}

		// A record with something changed in every group.
		static EmuCoreSettings Scrambled()
		{
			EmuCoreSettings s;
			// Flips the low twelve bits and clears the rest, so every flag there differs from its
			// default: 0x0C4 becomes 0xF3B. The recompiler word below is treated the same way over
			// 17 bits, from 0x47F to 0x1FB80.
			s.bitset = ~s.bitset & 0xFFF;
			s.Cpu.Recompiler.bitset = ~s.Cpu.Recompiler.bitset & 0x1FFFF;
			s.Cpu.FpuMxcsr.RoundingControl = SseRound_Nearest;
			// Only the six exception masks are set. Compared with the default 0xFFC0, this turns
			// off flush-to-zero and denormals-are-zero and changes the rounding to nearest.
			s.Cpu.VuMxcsr.bitmask = 0x1F80;
			s.Gs.SynchronousMTGS = true;
			s.Gs.VsyncQueueSize = 9;
			s.Gs.DefaultRegionMode = Region_PAL;
			s.Gs.FramesToSkip = 0;
			s.Gs.LimitScalar = FixedInt::FromRaw(250);
			s.Gs.FramerateNTSC = FixedInt::FromRaw(6000);
			s.Speedhacks.bitset = 0x11;
			s.Speedhacks.EECycleRate = 2;
			s.Speedhacks.VUCycleSteal = 3;
			s.Gamefixes.bitset = 0xA5A5;
			s.Profiler.Enabled = true;
			s.Profiler.RecBlocks_IOP = false;
			s.Debugger.bitset = 3;
			s.Debugger.FontWidth = 10;
			s.Trace.Enabled = true;
			s.Trace.EE = 0xFFFFFFFF;
			s.Trace.IOP = 0x9;
			return s;
		}
	};

	// --------------------------------------------------------------------------------------
	//  Defaults and the file format
	// --------------------------------------------------------------------------------------
	TEST_F(ConfigTest, DefaultWords)
	{
		const EmuCoreSettings s;
		EXPECT_EQ(0xC4u, s.bitset);
		EXPECT_EQ(0x47Fu, s.Cpu.Recompiler.bitset);
		// 0xFFC0 is flush-to-zero in bit 15, rounding by chopping in bits 13 and 14, the six
		// exception masks in bits 7 to 12 and denormals-are-zero in bit 6.
		EXPECT_EQ(0xFFC0u, s.Cpu.FpuMxcsr.bitmask);
		EXPECT_EQ(0xFFC0u, s.Cpu.VuMxcsr.bitmask);
		EXPECT_EQ(0x0Eu, s.Speedhacks.bitset);
		EXPECT_EQ(0u, s.Gamefixes.bitset);
		EXPECT_FALSE(s.Profiler.Enabled);
		EXPECT_TRUE(s.Profiler.RecBlocks_EE && s.Profiler.RecBlocks_IOP && s.Profiler.RecBlocks_VU0 && s.Profiler.RecBlocks_VU1);
		EXPECT_EQ(8, s.Debugger.FontWidth);
		EXPECT_EQ(12, s.Debugger.FontHeight);
		// Fixed-point values are stored in hundredths, so 5994 stands for 59.94 and 100 for a
		// factor of 1.
		EXPECT_EQ(5994, s.Gs.FramerateNTSC.Raw);
		EXPECT_EQ(5000, s.Gs.FrameratePAL.Raw);
		EXPECT_EQ(100, s.Gs.LimitScalar.Raw);
		EXPECT_TRUE(s.BiosFilename.GetFullPath().IsEmpty());
	}

	TEST_F(ConfigTest, DefaultRecordMatchesTheGoldenFile)
	{
		EmuCoreSettings defaults;
		const wxString saved = Save(defaults);
		const std::string golden = ReadFileBytes(KV_TEST_DATA_DIR "/emucore_defaults.ini");
		ASSERT_FALSE(golden.empty()) << "golden file missing";
		EXPECT_EQ(golden, std::string(saved.utf8_str())) << "the group and key order is the file format";
	}

	TEST_F(ConfigTest, GoldenFileRestoresTheDefaults)
	{
		const std::string golden = ReadFileBytes(KV_TEST_DATA_DIR "/emucore_defaults.ini");
		// Beginning with changed values proves that the defaults come out of the file. A key
		// missing there would leave its scrambled value behind and fail the comparison.
		EmuCoreSettings s = Scrambled();
		s.Debugger.FontHeight = 30;
		// Equality includes this flag and loading cannot restore it, so it is set to its default
		// by hand.
		s.UseFastBoot = false; // not in the file
		ASSERT_NE(EmuCoreSettings(), s);
		Load(s, wxString::FromUTF8(golden.c_str()));

		const EmuCoreSettings defaults;
		EXPECT_EQ(defaults, s);
		EXPECT_EQ(defaults.Debugger, s.Debugger) << "equality skips the debugger group; compare it apart";
		// Loading a file with valid values must not print a warning.
		EXPECT_TRUE(console.text().IsEmpty()) << console.text();
	}

	TEST_F(ConfigTest, EmptyFileLeavesEveryMember)
	{
		EmuCoreSettings fresh;
		Load(fresh, L"");
		EXPECT_EQ(EmuCoreSettings(), fresh);

		EmuCoreSettings changed = Scrambled();
		// A copy of the scrambled record, since comparing with the defaults would not show whether
		// the load had reset anything.
		const EmuCoreSettings before = changed;
		Load(changed, L"");
		EXPECT_EQ(before, changed) << "missing keys leave members as they were";
	}

	TEST_F(ConfigTest, SaveLoadRoundTripOfAChangedRecord)
	{
		EmuCoreSettings original = Scrambled();
		const wxString text = Save(original);
		EmuCoreSettings back;
		Load(back, text);
		// Bits that are not in the file keep the loading record's values.
		back.bitset = (back.bitset & ~(1u << 5)) | (original.bitset & (1u << 5));
		// The file holds only the bits in 0xE040: flush-to-zero, both rounding bits and
		// denormals-are-zero. Those stay as loaded, so a loading error in them still fails the
		// comparison, and only the others are taken from the original.
		back.Cpu.VuMxcsr.bitmask = (back.Cpu.VuMxcsr.bitmask & 0xE040) | (original.Cpu.VuMxcsr.bitmask & ~0xE040u);
		EXPECT_EQ(original, back);
		EXPECT_EQ(original.Debugger, back.Debugger);
	}

	TEST_F(ConfigTest, FastBootIsNeverStored)
	{
		EmuCoreSettings s;
		s.UseFastBoot = true;
		const wxString text = Save(s);
		EXPECT_FALSE(text.Contains(L"FastBoot"));
		EmuCoreSettings loaded;
		Load(loaded, text);
		EXPECT_FALSE(loaded.UseFastBoot);
	}

	// --------------------------------------------------------------------------------------
	//  Values cut to their field
	// --------------------------------------------------------------------------------------
	TEST_F(ConfigTest, LoadedValuesAreCutToTheFieldWidth)
	{
		EmuCoreSettings s;
		Load(s,
			L"[EmuCore/CPU]\nFPU.Roundmode=7\nVU.Roundmode=4\nFPU.FlushToZero=disabled\n"
			L"[EmuCore/Debugger]\nFontWidth=300\nFontHeight=-1\n"
			L"[EmuCore/Speedhacks]\nEECycleRate=258\nVUCycleSteal=3\n");
		// Values are cut by dropping high bits, not limited to the largest one allowed. The
		// two-bit rounding field turns 7 into 3, which is chop, and 4 into 0, which is nearest.
		// The eight-bit font sizes turn 300 into 44 and -1 into 255, and a cycle rate of 258 ends
		// as 2.
		EXPECT_EQ(SseRound_Chop, s.Cpu.FpuMxcsr.RoundingControl);
		EXPECT_EQ(SseRound_Nearest, s.Cpu.VuMxcsr.RoundingControl);
		// The rounding mode read from the file equals the default, so 0xFFC0 loses bit 15 alone
		// and becomes 0x7FC0.
		EXPECT_EQ(0x7FC0u, s.Cpu.FpuMxcsr.bitmask) << "only the flush-to-zero bit changed";
		EXPECT_EQ(44, s.Debugger.FontWidth);
		EXPECT_EQ(255, s.Debugger.FontHeight);
		EXPECT_EQ(2, s.Speedhacks.EECycleRate);
		EXPECT_EQ(3, s.Speedhacks.VUCycleSteal);
	}

	TEST_F(ConfigTest, UnknownRegionNameKeepsTheCurrentRegionWithAWarning)
	{
		EmuCoreSettings s;
		// PAL is not the default, so finding it afterwards shows that the bad name was ignored and
		// did not reset the region.
		s.Gs.DefaultRegionMode = Region_PAL;
		Load(s, L"[EmuCore/GS]\nDefaultRegionMode=NTSC\n");
		EXPECT_EQ(Region_PAL, s.Gs.DefaultRegionMode);
		EXPECT_TRUE(console.text().Contains(L"Unrecognized value 'NTSC' on key 'DefaultRegionMode'")) << console.text();
	}

	// The frame limiter divides by these rates.
	TEST_F(ConfigTest, FrameRatesOutOfRangeFallBackToTheDefaults)
	{
		// The rows sit on both sides of the lower limits: 9.99 fails and 10 passes for a rate,
		// 0.04 fails and 0.05 passes for the scalar. A value out of range becomes the default and
		// not the nearest limit, so a rate of 5000 gives 59.94 and not a maximum.
		const struct
		{
			const wchar_t* key;
			const wchar_t* stored;
			int expected;
			bool warns;
		} cases[] = {
			{L"FramerateNTSC", L"0", 5994, true},
			{L"FramerateNTSC", L"-30", 5994, true},
			{L"FramerateNTSC", L"0.01", 5994, true},
			{L"FramerateNTSC", L"9.99", 5994, true},
			{L"FramerateNTSC", L"10", 1000, false},
			{L"FramerateNTSC", L"60.00", 6000, false},
			{L"FramerateNTSC", L"300", 30000, false},
			{L"FramerateNTSC", L"5000", 5994, true},
			{L"FrameratePAL", L"0.00", 5000, true},
			{L"FrameratePAL", L"25", 2500, false},
			{L"LimitScalar", L"0", 100, true},
			{L"LimitScalar", L"0.04", 100, true},
			{L"LimitScalar", L"0.05", 5, false},
			{L"LimitScalar", L"2.5", 250, false},
		};
		for (const auto& c : cases)
		{
			// Without this, a warning from an earlier row would be found again in a row that
			// expects none.
			console.clear();
			EmuCoreSettings s;
			Load(s, wxString(L"[EmuCore/GS]\n") + c.key + L"=" + c.stored + L"\n");
			const wxString key(c.key);
			const int raw = key == L"LimitScalar" ? s.Gs.LimitScalar.Raw
				: key == L"FrameratePAL"          ? s.Gs.FrameratePAL.Raw
												  : s.Gs.FramerateNTSC.Raw;
			EXPECT_EQ(c.expected, raw) << c.key << "=" << c.stored;
			// Checks in both directions: a replaced value must be reported under its own key, and
			// an accepted one must not be.
			EXPECT_EQ(c.warns, console.text().Contains(key + L" of ")) << c.key << "=" << c.stored << ": "
																	   << console.text();
		}
	}

	TEST_F(ConfigTest, SavingNeverSanitises)
	{
		EmuCoreSettings s;
		// Loading would replace this rate, but saving has to write it as it stands and leave the
		// record untouched.
		s.Gs.FramerateNTSC = FixedInt::FromRaw(0);
		EXPECT_TRUE(Save(s).Contains(L"FramerateNTSC=0.00"));
		EXPECT_EQ(0, s.Gs.FramerateNTSC.Raw);
	}

	// --------------------------------------------------------------------------------------
	//  Equality
	// --------------------------------------------------------------------------------------
	TEST_F(ConfigTest, EqualityCoversEveryGroupButTheDebugger)
	{
		// Each row changes one member of a fresh default record, so a member missing from the
		// comparison is reported by its label. Fast boot counts as a difference although it is not
		// stored in the file.
		const struct
		{
			const char* what;
			void (*change)(EmuCoreSettings&);
			bool equal;
		} cases[] = {
			{"debugger font", [](EmuCoreSettings& s) { s.Debugger.FontWidth = 9; }, true},
			{"debugger flags", [](EmuCoreSettings& s) { s.Debugger.EnableDebugger = true; }, true},
			{"fast boot", [](EmuCoreSettings& s) { s.UseFastBoot = true; }, false},
			{"recompiler", [](EmuCoreSettings& s) { s.Cpu.Recompiler.EnableEECache = true; }, false},
			{"fpu word", [](EmuCoreSettings& s) { s.Cpu.FpuMxcsr.RoundingControl = SseRound_Nearest; }, false},
			{"vu word", [](EmuCoreSettings& s) { s.Cpu.VuMxcsr.InvalidOpFlag = true; }, false},
			{"gs", [](EmuCoreSettings& s) { s.Gs.ManagedVsync = true; }, false},
			{"gs rate", [](EmuCoreSettings& s) { s.Gs.FrameratePAL = FixedInt::FromRaw(5001); }, false},
			{"gs region", [](EmuCoreSettings& s) { s.Gs.DefaultRegionMode = Region_PAL; }, false},
			{"speedhack bit", [](EmuCoreSettings& s) { s.Speedhacks.vuThread = true; }, false},
			{"speedhack count", [](EmuCoreSettings& s) { s.Speedhacks.VUCycleSteal = 1; }, false},
			{"gamefix", [](EmuCoreSettings& s) { s.Gamefixes.Set(Fix_GoemonTlb); }, false},
			{"profiler", [](EmuCoreSettings& s) { s.Profiler.Enabled = true; }, false},
			{"trace", [](EmuCoreSettings& s) { s.Trace.IOP = 2; }, false},
			{"bios", [](EmuCoreSettings& s) { s.BiosFilename = wxFileName(L"/bios/scph.bin"); }, false},
		};
		for (const auto& c : cases)
		{
			EmuCoreSettings changed;
			c.change(changed);
			EXPECT_EQ(c.equal, EmuCoreSettings() == changed) << c.what;
			// Checked separately, so that the two operators cannot disagree.
			EXPECT_EQ(!c.equal, EmuCoreSettings() != changed) << c.what;
		}
	}

	TEST_F(ConfigTest, CopyCarriesTheDebuggerAndBios)
	{
		EmuCoreSettings s = Scrambled();
		s.BiosFilename = wxFileName(L"/bios/scph.bin");
		EmuCoreSettings copy;
		copy = s;
		EXPECT_EQ(s, copy);
		// Equality leaves this group out, so the line above would pass even if the copy had lost
		// it.
		EXPECT_EQ(s.Debugger, copy.Debugger);
		EXPECT_EQ(L"/bios/scph.bin", copy.BiosFilename.GetFullPath());
	}

	// --------------------------------------------------------------------------------------
	//  Game fixes
	// --------------------------------------------------------------------------------------
	TEST_F(ConfigTest, GamefixNamesKeysAndBits)
	{
		// Listed in id order. The id is also the bit number in the settings word, so inserting or
		// moving a name changes the meaning of the bits.
		const wchar_t* const names[] = {L"VuAddSub", L"VuClipFlag", L"FpuCompare", L"FpuMul", L"FpuNegDiv", L"XGKick",
			L"IpuWait", L"EETiming", L"SkipMpeg", L"OPHFlag", L"DMABusy", L"VIFFIFO", L"VIF1Stall", L"GIFReverse",
			L"FMVinSoftware", L"GoemonTlb"};
		int count = 0;
		for (GamefixId id = GamefixId_FIRST; EnumIsValid(id); ++id, ++count)
		{
			EXPECT_STREQ(names[id], EnumToString(id));
			GamefixSettings fixes;
			fixes.Set(id);
			EXPECT_EQ(1u << id, fixes.bitset) << names[id];
			EXPECT_TRUE(fixes.Get(id));
			// Clearing must bring the word back to 0, which shows that setting and clearing act on
			// the same single bit.
			fixes.Set(id, false);
			EXPECT_EQ(0u, fixes.bitset);
		}
		EXPECT_EQ(16, count);

		GamefixSettings fixes;
		fixes.Set(GamefixId_COUNT);
		EXPECT_EQ(0u, fixes.bitset) << "an invalid id writes nothing";
		EXPECT_FALSE(fixes.Get(GamefixId_COUNT));
		EXPECT_EQ(nullptr, EnumToString(GamefixId_COUNT));

		// The keys are spelled on their own.
		EmuCoreSettings s;
		// The file's keys cannot be derived from the display names: XGKick is stored as XgKickHack
		// and IpuWait as IPUWaitHack.
		s.Gamefixes.XgKickHack = true;
		s.Gamefixes.SkipMPEGHack = true;
		const wxString text = Save(s);
		EXPECT_TRUE(text.Contains(L"XgKickHack=enabled"));
		EXPECT_TRUE(text.Contains(L"SkipMPEGHack=enabled"));
		EXPECT_TRUE(text.Contains(L"IPUWaitHack=disabled"));
	}

	TEST_F(ConfigTest, SetFromList)
	{
		// Lists are split at both '|' and ',', names match in any letter case, and empty or
		// unknown pieces are skipped. In the first row VuAddSub is bit 0 and FpuMul is bit 3,
		// which gives 0x0001 + 0x0008 = 0x0009.
		const struct
		{
			const wchar_t* list;
			uint32_t before;
			uint32_t after;
		} cases[] = {
			{L"vuaddsub|FPUMUL,,NotAFix", 0x0000, 0x0009},
			{L"vuaddsub|FPUMUL,,NotAFix", 0x8000, 0x8009}, // others are left alone
			{L"", 0x0004, 0x0004},
			{L"|,|", 0x0000, 0x0000},
			{L"goemontlb", 0x0000, 0x8000},
			{L" VuAddSub", 0x0000, 0x0000},    // pieces are compared as they stand
			{L"VuAddSubHack", 0x0000, 0x0000}, // keys are not names
		};
		for (const auto& c : cases)
		{
			GamefixSettings fixes;
			fixes.bitset = c.before;
			fixes.SetFromList(c.list);
			EXPECT_EQ(c.after, fixes.bitset) << c.list;
		}
	}

	TEST_F(ConfigTest, DisableAll)
	{
		EmuCoreSettings s = Scrambled();
		s.Speedhacks.DisableAll();
		s.Gamefixes.DisableAll();
		EXPECT_EQ(0u, s.Speedhacks.bitset);
		// The two cycle counts lie outside the flag word, so clearing the flags alone would leave
		// the 2 and 3 set by Scrambled.
		EXPECT_EQ(0, s.Speedhacks.EECycleRate);
		EXPECT_EQ(0, s.Speedhacks.VUCycleSteal);
		EXPECT_EQ(0u, s.Gamefixes.bitset);
	}

	// --------------------------------------------------------------------------------------
	//  Clamping bits and control words
	// --------------------------------------------------------------------------------------
	TEST_F(ConfigTest, NormalizeClampBits)
	{
		// Bits: fpuOverflow 10, fpuExtraOverflow 11, fpuFullMode 12;
		// vuOverflow 6, vuExtraOverflow 7, vuSignOverflow 8, vuUnderflow 9.
		const uint32_t fO = 1u << 10, fX = 1u << 11, fF = 1u << 12;
		const uint32_t vO = 1u << 6, vX = 1u << 7, vS = 1u << 8, vU = 1u << 9;
		// Each level needs the one below it: full mode needs extra overflow, which needs overflow,
		// and on the VU side sign needs extra, which needs overflow. If a step is missing, the
		// group falls back to plain overflow, so full mode alone becomes overflow alone. VU
		// underflow may stand by itself, but is dropped with the rest when the VU chain is broken.
		const struct
		{
			uint32_t in, out;
		} cases[] = {
			{0, 0},
			{fO, fO},
			{fO | fX, fO | fX},
			{fO | fX | fF, fO | fX | fF},
			{fO | fF, fO},
			{fX, fO},
			{fF, fO},
			{fX | fF, fO},
			{vO, vO},
			{vO | vX, vO | vX},
			{vO | vX | vS, vO | vX | vS},
			{vO | vX | vS | vU, vO | vX | vS | vU},
			{vU, vU}, // underflow alone is consistent
			{vX | vU, vO},
			{vO | vS | vU, vO},
			{vS, vO},
			{fF | vX | 1u, fO | vO | 1u}, // both sides at once; other bits stay
		};
		for (const auto& c : cases)
		{
			RecompilerSettings r;
			r.bitset = c.in;
			r.NormalizeClampBits();
			EXPECT_EQ(c.out, r.bitset) << std::hex << "in 0x" << c.in;
		}
	}

	TEST_F(ConfigTest, CpuNormalizeClearsFlagsAndMasksExceptions)
	{
		CpuSettings cpu;
		cpu.FpuMxcsr.bitmask = 0x003F; // every flag, no mask
		cpu.VuMxcsr.bitmask = 0xE07F;
		cpu.Recompiler.bitset = 1u << 11; // extra overflow without overflow
		// Flags in bits 0 to 5 are cleared and the masks in bits 7 to 12 are set, while the other
		// bits stay. 0x003F becomes 0x1F80, and 0xE07F keeps its 0xE040 and becomes 0xFFC0. The
		// recompiler word goes through the same rule as in the clamp test above.
		cpu.Normalize();
		EXPECT_EQ(0x1F80u, cpu.FpuMxcsr.bitmask);
		EXPECT_EQ(0xFFC0u, cpu.VuMxcsr.bitmask);
		EXPECT_EQ(1u << 10, cpu.Recompiler.bitset);
	}

	// The default words keep denormals-are-zero once the start-up check has
	// read the host's mask (an SSE2 host takes bit 6).
	TEST_F(ConfigTest, SetCpuStateAfterTheHostCheckKeepsDenormalsAreZero)
	{
		const uint32_t savedCsr = _mm_getcsr();
		const uint32_t savedFpu = FpuMxcsrSetting, savedVu = VuMxcsrSetting;
		// Has to come before SetCpuState, which cuts both words with the mask found here.
		DetectHostCpu();
		EXPECT_EQ(HostMxcsrMask & 0x40u, 0x40u) << std::hex << HostMxcsrMask;
		SseMxcsr fpu, vu;
		fpu.bitmask = vu.bitmask = 0xFFC0;
		SetCpuState(fpu, vu);
		const uint32_t loaded = _mm_getcsr();
		// The register governs the thread's SSE arithmetic, so it goes back to its old value
		// before any check runs.
		_mm_setcsr(savedCsr);
		EXPECT_EQ(0xFFC0u, FpuMxcsrSetting);
		EXPECT_EQ(0xFFC0u, VuMxcsrSetting);
		// The exception flags are sticky and may be set by any calculation in between, so they are
		// left out of the comparison.
		EXPECT_EQ(0xFFC0u, loaded & ~SseMxcsr::ExceptionFlags);
		FpuMxcsrSetting = savedFpu;
		VuMxcsrSetting = savedVu;
	}

	TEST_F(ConfigTest, SetCpuStateMasksWithTheHostAndLoadsTheFpuWord)
	{
		const uint32_t hostMask = HostCpuCaps.DetectMxcsrMask();
		EXPECT_EQ(hostMask, HostMxcsrMask);
		// Compares every bit of the low word except bit 6, since a host may lack
		// denormals-are-zero.
		EXPECT_TRUE((hostMask & 0xFFBF) == 0xFFBF) << std::hex << hostMask;

		const uint32_t savedCsr = _mm_getcsr();
		const uint32_t savedMask = HostMxcsrMask;
		// Setting a control bit that the processor does not support raises a fault, so SetCpuState
		// has to remove it first. With this mask 0xFFC0 becomes 0xFF80 and 0x9FC0 becomes 0x9F80.
		HostMxcsrMask = 0xFFBF; // a host without denormals-are-zero
		SseMxcsr fpu, vu;
		fpu.bitmask = 0xFFC0;
		// Differs from the FPU word in its rounding bits, so the register value read back shows
		// which of the two was loaded.
		vu.bitmask = 0x9FC0;
		SetCpuState(fpu, vu);
		const uint32_t loaded = _mm_getcsr();
		_mm_setcsr(savedCsr);
		HostMxcsrMask = savedMask;

		EXPECT_EQ(0xFF80u, FpuMxcsrSetting);
		EXPECT_EQ(0x9F80u, VuMxcsrSetting);
		EXPECT_EQ(0xFF80u, loaded & ~SseMxcsr::ExceptionFlags);
	}

	TEST_F(ConfigTest, MultitapEnabledReadsTheLiveRecord)
	{
		const EmuCoreSettings saved = EmuConfig;
		// The two ports get opposite values, so reading the wrong one cannot go unnoticed.
		EmuConfig.MultitapPort0_Enabled = false;
		EmuConfig.MultitapPort1_Enabled = true;
		EXPECT_FALSE(MultitapEnabled(0));
		EXPECT_TRUE(MultitapEnabled(1));
		EXPECT_TRUE(MultitapEnabled(7)) << "any port but 0 is port 1";
		EmuConfig = saved;
	}
} // namespace
