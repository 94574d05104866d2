/*
 * Keeps the core's settings: constructors set defaults, and one LoadSave per group serves both
 * reading and writing the ini file. EmuCoreSettings::LoadSave hands the same IniInterface down to
 * its sub-settings, which therefore share its direction and nest inside its group. Out-of-range
 * frame rates are replaced during the load itself, whereas the CPU settings are put in order by
 * CpuSettings::Normalize, which no LoadSave here calls. EmuConfig is the shared instance other
 * units read directly; SetCpuState publishes the floating-point control words separately, from its
 * arguments.
 */
#include "settings/Config.h"

#include "Utilities/Console.h"
#include "Utilities/IniInterface.h"
#include "x86emitter/CpuDetect.h"

#include <limits>
#include <wx/tokenzr.h>
#include <xmmintrin.h>

EmuCoreSettings EmuConfig;

// Both start with the same value as DefaultMxcsr and are replaced by SetCpuState.
uint32_t FpuMxcsrSetting = 0xFFC0;
uint32_t VuMxcsrSetting = 0xFFC0;

namespace
{
	const uint32_t DefaultMxcsr = 0xFFC0; // DAZ, FTZ, round toward zero, all exceptions masked

	// Indexed by GamefixId, as is GamefixKeys, so a new id needs an entry at the same position in
	// both tables. SetFromList matches these names; the ini file uses the keys.
	const wxChar* const GamefixShortNames[GamefixId_COUNT] = {
		L"VuAddSub",
		L"VuClipFlag",
		L"FpuCompare",
		L"FpuMul",
		L"FpuNegDiv",
		L"XGKick",
		L"IpuWait",
		L"EETiming",
		L"SkipMpeg",
		L"OPHFlag",
		L"DMABusy",
		L"VIFFIFO",
		L"VIF1Stall",
		L"GIFReverse",
		L"FMVinSoftware",
		L"GoemonTlb",
	};

	// Spelled on their own; not always the short name plus "Hack".
	const wxChar* const GamefixKeys[GamefixId_COUNT] = {
		L"VuAddSubHack",
		L"VuClipFlagHack",
		L"FpuCompareHack",
		L"FpuMulHack",
		L"FpuNegDivHack",
		L"XgKickHack",
		L"IPUWaitHack",
		L"EETimingHack",
		L"SkipMPEGHack",
		L"OPHFlagHack",
		L"DMABusyHack",
		L"VIFFIFOHack",
		L"VIF1StallHack",
		L"GIFReverseHack",
		L"FMVinSoftwareHack",
		L"GoemonTlbHack",
	};

	const wxChar* const RegionModeNames[] = {L"ntsc", L"pal", nullptr};
} // namespace

const wxChar* EnumToString(GamefixId id)
{
	// An invalid id gives null, so check the result before using it as text.
	return EnumIsValid(id) ? GamefixShortNames[id] : nullptr;
}

// --------------------------------------------------------------------------------------
//  RecompilerSettings
// --------------------------------------------------------------------------------------
RecompilerSettings::RecompilerSettings()
	: bitset(0)
{
	// The initialiser has cleared the whole bitset, so a flag not set here starts off.
	EnableEE = true;
	EnableIOP = true;
	EnableVU0 = true;
	EnableVU1 = true;
	UseZavedER0 = true;
	UseZavedER1 = true;
	vuOverflow = true;
	fpuOverflow = true;
}

void RecompilerSettings::NormalizeClampBits()
{
	// The three flags form a ladder: extra needs overflow, and full mode needs both. That allows
	// four states: none, overflow, overflow with extra, or all three. Extra without overflow, for
	// example, is refused and becomes plain overflow.
	const bool fpuValid = fpuFullMode ? (fpuOverflow && fpuExtraOverflow) : !(fpuExtraOverflow && !fpuOverflow);
	if (!fpuValid)
	{
		fpuOverflow = true;
		fpuExtraOverflow = false;
		fpuFullMode = false;
	}

	// The same ladder, with vuSignOverflow as the top step. vuUnderflow takes no part in the test
	// and keeps its value in a valid state, but is cleared with the others on a reset.
	const bool vuValid = vuSignOverflow ? (vuOverflow && vuExtraOverflow) : !(vuExtraOverflow && !vuOverflow);
	if (!vuValid)
	{
		vuOverflow = true;
		vuExtraOverflow = false;
		vuSignOverflow = false;
		vuUnderflow = false;
	}
}

void RecompilerSettings::LoadSave(IniInterface& ini)
{
	// CpuSettings::LoadSave calls this while its own group is open, so these keys lie in
	// "Recompiler" inside "CPU".
	ScopedIniGroup path(ini, L"Recompiler");

	IniBitBool(EnableEE);
	IniBitBool(EnableIOP);
	IniBitBool(EnableEECache);
	IniBitBool(EnableVU0);
	IniBitBool(EnableVU1);
	IniBitBool(UseZavedER0);
	IniBitBool(UseZavedER1);

	IniBitBool(vuOverflow);
	IniBitBool(vuExtraOverflow);
	IniBitBool(vuSignOverflow);
	IniBitBool(vuUnderflow);

	IniBitBool(fpuOverflow);
	IniBitBool(fpuExtraOverflow);
	IniBitBool(fpuFullMode);

	IniBitBool(StackFrameChecks);
	IniBitBool(PreBlockCheckEE);
	IniBitBool(PreBlockCheckIOP);
}

// --------------------------------------------------------------------------------------
//  CpuSettings
// --------------------------------------------------------------------------------------
CpuSettings::CpuSettings()
{
	FpuMxcsr.bitmask = DefaultMxcsr;
	VuMxcsr.bitmask = DefaultMxcsr;
}

void CpuSettings::Normalize()
{
	// Drops any recorded exceptions and masks them all. An unmasked one would make an ordinary SSE
	// operation trap on the host instead of giving a result.
	for (SseMxcsr* word : {&FpuMxcsr, &VuMxcsr})
		word->bitmask = (word->bitmask & ~SseMxcsr::ExceptionFlags) | SseMxcsr::ExceptionMasks;
	// Clamp flags come from independent ini keys, so a hand-edited file can hold a combination the
	// ladder does not allow.
	Recompiler.NormalizeClampBits();
}

static void LoadSaveMxcsr(IniInterface& ini, const wxString& prefix, SseMxcsr& word)
{
	// A bit-field cannot be bound to a non-const reference, so the value goes in and the result is
	// assigned back. Only these three fields go through the ini file; the remaining bits of the
	// word stay as they were.
	word.DenormalsAreZero = ini.EntryBitBool(prefix + L".DenormalsAreZero", word.DenormalsAreZero, word.DenormalsAreZero);
	word.FlushToZero = ini.EntryBitBool(prefix + L".FlushToZero", word.FlushToZero, word.FlushToZero);
	// Two bits: a stored 7 reads as 3.
	word.RoundingControl = ini.EntryBitfield(prefix + L".Roundmode", word.RoundingControl, word.RoundingControl);
}

void CpuSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"CPU");

	LoadSaveMxcsr(ini, L"FPU", FpuMxcsr);
	LoadSaveMxcsr(ini, L"VU", VuMxcsr);

	Recompiler.LoadSave(ini);
}

bool CpuSettings::operator==(const CpuSettings& right) const
{
	return Recompiler == right.Recompiler && FpuMxcsr == right.FpuMxcsr && VuMxcsr == right.VuMxcsr;
}

// --------------------------------------------------------------------------------------
//  GsSettings
// --------------------------------------------------------------------------------------
GsSettings::GsSettings()
	: SynchronousMTGS(false)
	, DisableOutput(false)
	, VsyncQueueSize(2)
	, FrameLimitEnable(true)
	, FrameSkipEnable(false)
	, VsyncEnable(false)
	, ManagedVsync(false)
	, DefaultRegionMode(Region_NTSC)
	, FramesToDraw(2)
	, FramesToSkip(2)
	, LimitScalar(FixedInt::FromRaw(100))
	, FramerateNTSC(FixedInt::FromRaw(5994))
	, FrameratePAL(FixedInt::FromRaw(5000))
{
}

void GsSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"GS");

	IniEntry(SynchronousMTGS);
	IniEntry(DisableOutput);
	// A negative queue would hold the core thread at every vsync for good.
	IniEntryInRange(VsyncQueueSize, 0, std::numeric_limits<int>::max());

	IniEntry(FrameLimitEnable);
	IniEntry(FrameSkipEnable);
	IniEntry(VsyncEnable);
	IniEntry(ManagedVsync);

	IniEntry(LimitScalar);
	IniEntry(FramerateNTSC);
	IniEntry(FrameratePAL);

	ini.EnumEntry(L"DefaultRegionMode", DefaultRegionMode, RegionModeNames, DefaultRegionMode);

	IniEntry(FramesToDraw);
	IniEntry(FramesToSkip);

	// Only a load can bring in foreign values, and the check must follow the three rate entries
	// above.
	if (ini.IsLoading())
		SanitizeFrameRates();
}

void GsSettings::SanitizeFrameRates()
{
	// A freshly constructed object supplies the fallbacks, so the default rates are written down
	// only in the constructor. The constructor must not call this function, or it would recurse
	// without end.
	const GsSettings defaults;
	const struct
	{
		const wxChar* key;
		FixedInt& value;
		FixedInt fallback;
		// Inclusive limits in hundredths: raw 1000 is 10.00. A stored NTSC rate of 5.00 is raw
		// 500, below the limit, and becomes the default 5994, or 59.94.
		int minRaw, maxRaw;
	} rates[] = {
		{L"LimitScalar", LimitScalar, defaults.LimitScalar, 5, 1000},           // 0.05 .. 10.00 times normal speed
		{L"FramerateNTSC", FramerateNTSC, defaults.FramerateNTSC, 1000, 30000}, // 10 .. 300 fields per second
		{L"FrameratePAL", FrameratePAL, defaults.FrameratePAL, 1000, 30000},
	};

	for (const auto& rate : rates)
	{
		if (rate.value.Raw >= rate.minRaw && rate.value.Raw <= rate.maxRaw)
			continue;
		// Logged before the assignment below, while the rejected value can still be shown.
		Console.Warning(L"(LoadSettings) %s of %s is out of range (%s to %s); using the default of %s.", rate.key,
			rate.value.ToString().wc_str(), FixedInt::FromRaw(rate.minRaw).ToString().wc_str(),
			FixedInt::FromRaw(rate.maxRaw).ToString().wc_str(), rate.fallback.ToString().wc_str());
		// The table is const, but value is a reference, so this changes the setting itself.
		rate.value = rate.fallback;
	}
}

bool GsSettings::operator==(const GsSettings& right) const
{
	// Members are compared by name, so a new setting must be added here too, or a change to it
	// alone goes unnoticed.
	return SynchronousMTGS == right.SynchronousMTGS && DisableOutput == right.DisableOutput &&
		VsyncQueueSize == right.VsyncQueueSize && FrameLimitEnable == right.FrameLimitEnable &&
		FrameSkipEnable == right.FrameSkipEnable && VsyncEnable == right.VsyncEnable &&
		ManagedVsync == right.ManagedVsync && DefaultRegionMode == right.DefaultRegionMode &&
		FramesToDraw == right.FramesToDraw && FramesToSkip == right.FramesToSkip &&
		LimitScalar == right.LimitScalar && FramerateNTSC == right.FramerateNTSC &&
		FrameratePAL == right.FrameratePAL;
}

// --------------------------------------------------------------------------------------
//  SpeedhackSettings
// --------------------------------------------------------------------------------------
SpeedhackSettings::SpeedhackSettings()
	: bitset(0)
	, EECycleRate(0)
	, VUCycleSteal(0)
{
	// These three are on by default; the other flags and both cycle settings start at zero.
	IntcStat = true;
	WaitLoop = true;
	vuFlagHack = true;
}

void SpeedhackSettings::DisableAll()
{
	// Goes further than the constructor's defaults: the three hacks that start enabled are turned
	// off as well.
	bitset = 0;
	EECycleRate = 0;
	VUCycleSteal = 0;
}

void SpeedhackSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Speedhacks");

	// Eight bits each: a stored 300 reads as 44.
	IniBitfield(EECycleRate);
	IniBitfield(VUCycleSteal);
	IniBitBool(fastCDVD);
	IniBitBool(IntcStat);
	IniBitBool(WaitLoop);
	IniBitBool(vuFlagHack);
	IniBitBool(vuThread);
}

bool SpeedhackSettings::operator==(const SpeedhackSettings& right) const
{
	return bitset == right.bitset && EECycleRate == right.EECycleRate && VUCycleSteal == right.VUCycleSteal;
}

// --------------------------------------------------------------------------------------
//  GamefixSettings
// --------------------------------------------------------------------------------------
GamefixSettings::GamefixSettings()
	: bitset(0)
{
}

bool GamefixSettings::Get(GamefixId id) const
{
	// Bit n of the bitset belongs to GamefixId n. Code that reads a fix by its flag, as
	// eeScheduleEvent does with EETimingHack, depends on that flag occupying the matching bit. An
	// invalid id reads as off.
	return EnumIsValid(id) && ((bitset >> id) & 1);
}

void GamefixSettings::Set(GamefixId id, bool enabled)
{
	// Ignoring an invalid id also keeps the shift below within the width of the word.
	if (!EnumIsValid(id))
		return;
	if (enabled)
		bitset |= 1u << id;
	else
		bitset &= ~(1u << id);
}

void GamefixSettings::SetFromList(const wxString& list, bool enabled)
{
	// Spaces are not separators and are not trimmed, so " EETiming" with a leading space matches
	// nothing.
	wxStringTokenizer pieces(list, L",|", wxTOKEN_STRTOK); // skips empty pieces
	while (pieces.HasMoreTokens())
	{
		const wxString piece = pieces.GetNextToken();
		for (GamefixId id = GamefixId_FIRST; EnumIsValid(id); ++id)
		{
			// Case is ignored: "vuaddsub,,EETiming" changes ids 0 and 7. Unknown names are passed
			// over silently, and fixes not in the list keep their state.
			if (piece.IsSameAs(GamefixShortNames[id], false))
			{
				Set(id, enabled);
				break;
			}
		}
	}
}

void GamefixSettings::DisableAll()
{
	bitset = 0;
}

void GamefixSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Gamefixes");

	// Going through Get and Set lets one loop cover every fix, with the current state passed as
	// both value and default.
	for (GamefixId id = GamefixId_FIRST; EnumIsValid(id); ++id)
		Set(id, ini.EntryBitBool(GamefixKeys[id], Get(id), Get(id)));
}

// --------------------------------------------------------------------------------------
//  ProfilerSettings
// --------------------------------------------------------------------------------------
ProfilerSettings::ProfilerSettings()
	: bitset(0xFFFFFFFEu) // off, with every block kind chosen
{
}

void ProfilerSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Profiler");

	IniBitBool(Enabled);
	IniBitBool(RecBlocks_EE);
	IniBitBool(RecBlocks_IOP);
	IniBitBool(RecBlocks_VU0);
	IniBitBool(RecBlocks_VU1);
}

// --------------------------------------------------------------------------------------
//  DebuggerSettings
// --------------------------------------------------------------------------------------
DebuggerSettings::DebuggerSettings()
	: bitset(0)
	, FontWidth(8)
	, FontHeight(12)
{
}

void DebuggerSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Debugger");

	IniBitBool(EnableDebugger);
	IniBitBool(ShowDebuggerOnStart);
	IniBitfield(FontWidth);
	IniBitfield(FontHeight);
}

bool DebuggerSettings::operator==(const DebuggerSettings& right) const
{
	// The font sizes lie outside the bitset and need their own comparison.
	return bitset == right.bitset && FontWidth == right.FontWidth && FontHeight == right.FontHeight;
}

// --------------------------------------------------------------------------------------
//  TraceSettings
// --------------------------------------------------------------------------------------
TraceSettings::TraceSettings()
	: Enabled(false)
	, EE(0)
	, IOP(0)
{
}

void TraceSettings::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"TraceLog");

	IniEntry(Enabled);
	// Each mask is stored as one whole number, so moving a trace bit would change the meaning of
	// settings files already written.
	ini.Entry(L"EE.bitset", EE, EE);
	ini.Entry(L"IOP.bitset", IOP, IOP);
}

bool TraceSettings::operator==(const TraceSettings& right) const
{
	return Enabled == right.Enabled && EE == right.EE && IOP == right.IOP;
}

// --------------------------------------------------------------------------------------
//  EmuCoreSettings
// --------------------------------------------------------------------------------------
EmuCoreSettings::EmuCoreSettings()
	: bitset(0)
{
	EnablePatches = true;
	BackupSavestate = true;
	McdEnableEjection = true;
}

void EmuCoreSettings::LoadSave(IniInterface& ini)
{
	// Stays open until the function returns, which places the groups of all the sub-settings below
	// inside "EmuCore".
	ScopedIniGroup path(ini, L"EmuCore");

	IniBitBool(CdvdVerboseReads);
	IniBitBool(CdvdDumpBlocks);
	IniBitBool(EnablePatches);
	IniBitBool(EnableCheats);
	IniBitBool(EnableWideScreenPatches);
	IniBitBool(ConsoleToStdio);
	IniBitBool(HostFs);
	IniBitBool(BackupSavestate);
	IniBitBool(McdEnableEjection);
	IniBitBool(MultitapPort0_Enabled);
	IniBitBool(MultitapPort1_Enabled);

	Speedhacks.LoadSave(ini);
	Cpu.LoadSave(ini);
	Gs.LoadSave(ini);
	Gamefixes.LoadSave(ini);
	Profiler.LoadSave(ini);
	Debugger.LoadSave(ini);
	Trace.LoadSave(ini);

	ini.Flush();
}

bool EmuCoreSettings::operator==(const EmuCoreSettings& right) const
{
	// Debugger is not compared: two sets that differ only there count as equal. BiosFilename is
	// compared although LoadSave does not store it.
	return bitset == right.bitset && Cpu == right.Cpu && Gs == right.Gs && Speedhacks == right.Speedhacks &&
		Gamefixes == right.Gamefixes && Profiler == right.Profiler && Trace == right.Trace &&
		BiosFilename == right.BiosFilename;
}

// --------------------------------------------------------------------------------------
//  Globals
// --------------------------------------------------------------------------------------
bool MultitapEnabled(unsigned port)
{
	// Every port other than 0 gives the setting of port 1.
	return port == 0 ? EmuConfig.MultitapPort0_Enabled : EmuConfig.MultitapPort1_Enabled;
}

void SetCpuState(SseMxcsr fpuMxcsr, SseMxcsr vuMxcsr)
{
	// Setting a reserved MXCSR bit faults on the processor, so both words are cut to HostMxcsrMask
	// before use.
	FpuMxcsrSetting = fpuMxcsr.bitmask & HostMxcsrMask;
	VuMxcsrSetting = vuMxcsr.bitmask & HostMxcsrMask;
	// Only the FPU word takes effect at once, and only on the calling thread, because each thread
	// has its own MXCSR. The VU word is just stored for later use.
	_mm_setcsr(FpuMxcsrSetting);
}
