#pragma once

// The emulator-core settings record: every option that changes how the
// emulated machine runs. EmuConfig is the live copy the emulation reads
// (without locks); the application keeps its own copy, loads and saves it
// in the VM settings file and hands it to the core thread to apply.
//
// Each group is a plain value with one LoadSave routine over IniInterface;
// the routines fix the file's groups, keys and their order, so keep them in
// step with the saved files.

#include "Utilities/FixedPointTypes.h"

#include <cstdint>
#include <wx/filename.h>
#include <wx/string.h>

class IniInterface;

// --------------------------------------------------------------------------------------
//  Game fixes
// --------------------------------------------------------------------------------------
enum GamefixId
{
	GamefixId_FIRST = 0,

	Fix_VuAddSub = GamefixId_FIRST,
	Fix_VuClipFlag,
	Fix_FpuCompare,
	Fix_FpuMul,
	Fix_FpuNegDiv,
	Fix_XGKick,
	Fix_IpuWait,
	Fix_EETiming,
	Fix_SkipMpeg,
	Fix_OPHFlag,
	Fix_DMABusy,
	Fix_VIFFIFO,
	Fix_VIF1Stall,
	Fix_GIFReverse,
	Fix_FMVinSoftware,
	Fix_GoemonTlb,

	GamefixId_COUNT
};

inline GamefixId& operator++(GamefixId& id)
{
	id = static_cast<GamefixId>(id + 1);
	return id;
}

inline bool EnumIsValid(GamefixId id)
{
	return id >= GamefixId_FIRST && id < GamefixId_COUNT;
}

// The short name of a fix ("VuAddSub"), as the command line's fix list
// spells it; null for an invalid id.
const wxChar* EnumToString(GamefixId id);

// --------------------------------------------------------------------------------------
//  Host MXCSR images
// --------------------------------------------------------------------------------------
enum SseRoundMode
{
	SseRound_Nearest = 0,
	SseRound_NegativeInfinity,
	SseRound_PositiveInfinity,
	SseRound_Chop,
};

// An image of the host SSE control and status register.
union SseMxcsr
{
	uint32_t bitmask;
	struct
	{
		uint32_t InvalidOpFlag : 1;
		uint32_t DenormalFlag : 1;
		uint32_t DivideByZeroFlag : 1;
		uint32_t OverflowFlag : 1;
		uint32_t UnderflowFlag : 1;
		uint32_t PrecisionFlag : 1;
		uint32_t DenormalsAreZero : 1;
		uint32_t InvalidOpMask : 1;
		uint32_t DenormalMask : 1;
		uint32_t DivideByZeroMask : 1;
		uint32_t OverflowMask : 1;
		uint32_t UnderflowMask : 1;
		uint32_t PrecisionMask : 1;
		uint32_t RoundingControl : 2;
		uint32_t FlushToZero : 1;
	};

	static const uint32_t ExceptionFlags = 0x003F;
	static const uint32_t ExceptionMasks = 0x1F80;

	bool operator==(const SseMxcsr& right) const { return bitmask == right.bitmask; }
	bool operator!=(const SseMxcsr& right) const { return bitmask != right.bitmask; }
};
static_assert(sizeof(SseMxcsr) == 4, "MXCSR image is one word");

// --------------------------------------------------------------------------------------
//  RecompilerSettings (EmuCore/CPU/Recompiler)
// --------------------------------------------------------------------------------------
struct RecompilerSettings
{
	union
	{
		uint32_t bitset;
		struct
		{
			uint32_t EnableEE : 1;
			uint32_t EnableIOP : 1;
			uint32_t EnableVU0 : 1;
			uint32_t EnableVU1 : 1;
			uint32_t UseZavedER0 : 1; // VU0 recompiler: zavedER (else SuperVU)
			uint32_t UseZavedER1 : 1;

			// VU clamping: overflow < extra < sign overflow; each needs the ones before.
			uint32_t vuOverflow : 1;
			uint32_t vuExtraOverflow : 1;
			uint32_t vuSignOverflow : 1;
			uint32_t vuUnderflow : 1;

			// FPU clamping: overflow < extra < full mode.
			uint32_t fpuOverflow : 1;
			uint32_t fpuExtraOverflow : 1;
			uint32_t fpuFullMode : 1;

			uint32_t StackFrameChecks : 1;
			uint32_t PreBlockCheckEE : 1;
			uint32_t PreBlockCheckIOP : 1;
			uint32_t EnableEECache : 1;
		};
	};

	RecompilerSettings();

	// Turns an inconsistent clamping choice into plain overflow clamping.
	void NormalizeClampBits();
	void LoadSave(IniInterface& ini);

	bool operator==(const RecompilerSettings& right) const { return bitset == right.bitset; }
	bool operator!=(const RecompilerSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  CpuSettings (EmuCore/CPU)
// --------------------------------------------------------------------------------------
struct CpuSettings
{
	RecompilerSettings Recompiler;
	SseMxcsr FpuMxcsr; // while EE FPU code runs
	SseMxcsr VuMxcsr;  // while vector-unit code runs

	CpuSettings();

	// Clears the exception flags, masks every exception, then normalises
	// the clamping bits.
	void Normalize();
	void LoadSave(IniInterface& ini);

	bool operator==(const CpuSettings& right) const;
	bool operator!=(const CpuSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  GsSettings (EmuCore/GS)
// --------------------------------------------------------------------------------------
enum GsRegionMode : int32_t
{
	Region_NTSC = 0,
	Region_PAL = 1,
};

struct GsSettings
{
	bool SynchronousMTGS;
	bool DisableOutput;
	int VsyncQueueSize;

	bool FrameLimitEnable;
	bool FrameSkipEnable;
	bool VsyncEnable;
	bool ManagedVsync;

	GsRegionMode DefaultRegionMode;

	int FramesToDraw;
	int FramesToSkip;

	FixedInt LimitScalar;   // hundredths of normal speed
	FixedInt FramerateNTSC; // hundredths of fields per second
	FixedInt FrameratePAL;

	GsSettings();

	void LoadSave(IniInterface& ini);

	bool operator==(const GsSettings& right) const;
	bool operator!=(const GsSettings& right) const { return !(*this == right); }

private:
	// The frame limiter divides by these: a loaded value outside a sane
	// range falls back to its default, with a warning.
	void SanitizeFrameRates();
};

// --------------------------------------------------------------------------------------
//  SpeedhackSettings (EmuCore/Speedhacks)
// --------------------------------------------------------------------------------------
struct SpeedhackSettings
{
	union
	{
		uint32_t bitset;
		struct
		{
			uint32_t fastCDVD : 1;
			uint32_t IntcStat : 1;   // detect spinning on INTC_STAT while waiting for vsync
			uint32_t WaitLoop : 1;   // detect EE idle loops
			uint32_t vuFlagHack : 1; // zavedER: skip flag updates nothing reads
			uint32_t vuThread : 1;   // VU1 on its own thread
		};
	};

	uint8_t EECycleRate;  // 0 normal, 1 about a third lower, 2 about half
	uint8_t VUCycleSteal; // 0 off .. 3 maximum

	SpeedhackSettings();

	void DisableAll();
	void LoadSave(IniInterface& ini);

	bool operator==(const SpeedhackSettings& right) const;
	bool operator!=(const SpeedhackSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  GamefixSettings (EmuCore/Gamefixes)
// --------------------------------------------------------------------------------------
struct GamefixSettings
{
	union
	{
		uint32_t bitset; // bit = GamefixId
		struct
		{
			uint32_t VuAddSubHack : 1;
			uint32_t VuClipFlagHack : 1;
			uint32_t FpuCompareHack : 1;
			uint32_t FpuMulHack : 1;
			uint32_t FpuNegDivHack : 1;
			uint32_t XgKickHack : 1;
			uint32_t IPUWaitHack : 1;
			uint32_t EETimingHack : 1;
			uint32_t SkipMPEGHack : 1;
			uint32_t OPHFlagHack : 1;
			uint32_t DMABusyHack : 1;
			uint32_t VIFFIFOHack : 1;
			uint32_t VIF1StallHack : 1;
			uint32_t GIFReverseHack : 1;
			uint32_t FMVinSoftwareHack : 1;
			uint32_t GoemonTlbHack : 1;
		};
	};

	GamefixSettings();

	// Invalid ids read as off and are not written.
	bool Get(GamefixId id) const;
	void Set(GamefixId id, bool enabled = true);

	// Sets each fix whose short name (any letter case) is a piece of a
	// "," or "|" separated list; other fixes and unknown pieces are left alone.
	void SetFromList(const wxString& list, bool enabled = true);

	void DisableAll();
	void LoadSave(IniInterface& ini);

	bool operator==(const GamefixSettings& right) const { return bitset == right.bitset; }
	bool operator!=(const GamefixSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  ProfilerSettings (EmuCore/Profiler)
// --------------------------------------------------------------------------------------
struct ProfilerSettings
{
	union
	{
		uint32_t bitset;
		struct
		{
			uint32_t Enabled : 1;
			uint32_t RecBlocks_EE : 1;
			uint32_t RecBlocks_IOP : 1;
			uint32_t RecBlocks_VU0 : 1;
			uint32_t RecBlocks_VU1 : 1;
		};
	};

	ProfilerSettings();

	void LoadSave(IniInterface& ini);

	bool operator==(const ProfilerSettings& right) const { return bitset == right.bitset; }
	bool operator!=(const ProfilerSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  DebuggerSettings (EmuCore/Debugger)
// --------------------------------------------------------------------------------------
struct DebuggerSettings
{
	union
	{
		uint32_t bitset;
		struct
		{
			uint32_t EnableDebugger : 1;
			uint32_t ShowDebuggerOnStart : 1;
		};
	};

	uint8_t FontWidth; // character cell of the debugger views, in pixels
	uint8_t FontHeight;

	DebuggerSettings();

	void LoadSave(IniInterface& ini);

	bool operator==(const DebuggerSettings& right) const;
	bool operator!=(const DebuggerSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  TraceSettings (EmuCore/TraceLog)
// --------------------------------------------------------------------------------------
struct TraceSettings
{
	bool Enabled; // master switch of every EE and IOP trace source
	uint32_t EE;  // bit 0: EE tracing as a whole; bits 1-3: its categories
	uint32_t IOP; // the same for the IOP

	TraceSettings();

	void LoadSave(IniInterface& ini);

	bool operator==(const TraceSettings& right) const;
	bool operator!=(const TraceSettings& right) const { return !(*this == right); }
};

// --------------------------------------------------------------------------------------
//  EmuCoreSettings (EmuCore)
// --------------------------------------------------------------------------------------
struct EmuCoreSettings
{
	union
	{
		uint32_t bitset;
		struct
		{
			uint32_t CdvdVerboseReads : 1;
			uint32_t CdvdDumpBlocks : 1;
			uint32_t EnablePatches : 1;
			uint32_t EnableCheats : 1;
			uint32_t EnableWideScreenPatches : 1;
			uint32_t UseFastBoot : 1; // set by the boot commands, never stored
			uint32_t BackupSavestate : 1;
			uint32_t McdEnableEjection : 1;
			uint32_t MultitapPort0_Enabled : 1;
			uint32_t MultitapPort1_Enabled : 1;
			uint32_t ConsoleToStdio : 1;
			uint32_t HostFs : 1;
		};
	};

	CpuSettings Cpu;
	GsSettings Gs;
	SpeedhackSettings Speedhacks;
	GamefixSettings Gamefixes;
	ProfilerSettings Profiler;
	DebuggerSettings Debugger;
	TraceSettings Trace;

	// Filled in by the application when settings are applied; not in the file.
	wxFileName BiosFilename;

	EmuCoreSettings();

	void LoadSave(IniInterface& ini);

	// Every member but the debugger settings: changing only those applies
	// nothing to a running core.
	bool operator==(const EmuCoreSettings& right) const;
	bool operator!=(const EmuCoreSettings& right) const { return !(*this == right); }
};

// The live record of the emulation.
extern EmuCoreSettings EmuConfig;

// Whether a multitap is plugged into the port (0, or any other for port 1).
bool MultitapEnabled(unsigned port);

// The MXCSR values EE FPU code and vector-unit code run under, already
// masked to what the host accepts.
extern uint32_t FpuMxcsrSetting;
extern uint32_t VuMxcsrSetting;

// Masks both words with the host's MXCSR mask, stores them as the current
// values and loads the FPU word into this thread's MXCSR.
void SetCpuState(SseMxcsr fpuMxcsr, SseMxcsr vuMxcsr);
