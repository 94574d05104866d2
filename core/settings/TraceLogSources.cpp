// The program's log sources, built before main runs. Descriptors and sources
// are constant-initialised, so other static initialisers may use them.

#include "settings/TraceLog.h"

namespace
{
	// The first wide string of each descriptor is its stored ini key; the other two are a readable
	// name and a description. Keys repeat between the processors (Bios, Memory, HwRegs, Counters),
	// so a key identifies a source only together with its group. The narrow strings are shared as
	// well: R5900, COP0, FPU, VUmacro and Cache all carry "eDis", so that text cannot tell sources
	// apart.
	constexpr TraceLogDescriptor
		TLD_SIF = {{L"SIF", L"SIF (EE <-> IOP)", L""}, "SIF"};

	// EE sources
	constexpr TraceLogDescriptor
		TLD_EE_Bios = {{L"Bios", L"Bios", L"SYSCALL and DECI2 activity."}, "EE"},
		TLD_EE_Memory = {{L"Memory", L"Memory", L"Direct memory accesses to unknown or unmapped EE memory space."}, "eMem"},
		TLD_EE_R5900 = {{L"R5900", L"R5900 Core", L"Disasm of executing core instructions (excluding COPs and CACHE)."}, "eDis"},
		TLD_EE_COP0 = {{L"COP0", L"COP0", L"Disasm of COP0 instructions (MMU, cpu and dma status, etc)."}, "eDis"},
		TLD_EE_FPU = {{L"FPU", L"COP1/FPU", L"Disasm of the EE's floating point unit (FPU) only."}, "eDis"},
		TLD_EE_VUmacro = {{L"VUmacro", L"COP2/VUmacro", L"Disasm of the EE's VU0macro co-processor instructions."}, "eDis"},
		TLD_EE_Cache = {{L"Cache", L"Cache", L"Execution of EE cache instructions."}, "eDis"},
		TLD_EE_HwRegs = {{L"HwRegs", L"Hardware Regs", L"All known hardware register accesses (very slow!); not including sub filter options below."}, "eReg"},
		TLD_EE_UnknownRegs = {{L"UnknownRegs", L"Unknown Regs", L"Logs only unknown, unmapped, or unimplemented register accesses."}, "eReg"},
		TLD_EE_DmaRegs = {{L"DmaRegs", L"DMA Regs", L"Logs only DMA-related registers."}, "eReg"},
		TLD_EE_IPU = {{L"IPU", L"IPU", L"IPU activity: hardware registers, decoding operations, DMA status, etc."}, "IPU"},
		TLD_EE_GIFtags = {{L"GIFtags", L"GIFtags", L"All GIFtag parse activity; path index, tag type, etc."}, "GIF"},
		TLD_EE_VIFcodes = {{L"VIFcodes", L"VIFcodes", L"All VIFcode processing; command, tag style, interrupts."}, "VIF"},
		TLD_EE_MSKPATH3 = {{L"MSKPATH3", L"MSKPATH3", L"All processing involved in Path3 Masking"}, "MSKPATH3"},
		TLD_EE_DmaCtrl = {{L"DmaCtrl", L"DMA Controller", L"Actual data transfer logs, bus right arbitration, stalls, etc."}, "eDmaC"},
		TLD_EE_Counters = {{L"Counters", L"Counters", L"Tracks all EE counters events and some counter register activity."}, "eCnt"},
		TLD_EE_MFIFO = {{L"MFIFO", L"Scratchpad MFIFO", L"Scratchpad's MFIFO activity."}, "SPR"},
		TLD_EE_VIF = {{L"VIF", L"VIF", L"Dumps various VIF and VIFcode processing data."}, "VIF"},
		TLD_EE_GIF = {{L"GIF", L"GIF", L"Dumps various GIF and GIFtag parsing data."}, "GIF"};

	// IOP sources
	constexpr TraceLogDescriptor
		TLD_IOP_Bios = {{L"Bios", L"Bios", L"SYSCALL and IRX activity."}, "IOP"},
		TLD_IOP_Memorycards = {{L"Memorycards", L"Memorycards", L"Memorycard reads, writes, erases, terminators, and other processing."}, "Mcd"},
		TLD_IOP_Pad = {{L"Pad", L"Pad", L"Gamepad activity on the SIO."}, "Pad"},
		TLD_IOP_R3000A = {{L"R3000A", L"R3000A Core", L"Disasm of executing core instructions (excluding COPs and CACHE)."}, "iDis"},
		TLD_IOP_COP2 = {{L"COP2/GPU", L"COP2", L"Disasm of the IOP's GPU co-processor instructions."}, "iDis"},
		TLD_IOP_Memory = {{L"Memory", L"Memory", L"Direct memory accesses to unknown or unmapped IOP memory space."}, "iMem"},
		TLD_IOP_HwRegs = {{L"HwRegs", L"Hardware Regs", L"All known hardware register accesses, not including the sub-filters below."}, "iReg"},
		TLD_IOP_UnknownRegs = {{L"UnknownRegs", L"Unknown Regs", L"Logs only unknown, unmapped, or unimplemented register accesses."}, "iReg"},
		TLD_IOP_DmaRegs = {{L"DmaRegs", L"DMA Regs", L"Logs only DMA-related registers."}, "iReg"},
		// "DmaCrl" is the stored ini key; keep the spelling.
		TLD_IOP_DmaCtrl = {{L"DmaCrl", L"DMA Controller", L"Actual DMA event processing and data transfer logs."}, "iDmaC"},
		TLD_IOP_Counters = {{L"Counters", L"Counters", L"Tracks all IOP counters events and some counter register activity."}, "iCnt"},
		TLD_IOP_CDVD = {{L"CDVD", L"CDVD", L"Detailed logging of CDVD hardware."}, "CDVD"};

	// Console sources
	constexpr LogSourceDescriptor
		LD_ELF = {L"ELF", L"ELF", L"Dumps detailed information for PS2 executables (ELFs)."},
		LD_EErecPerf = {L"EErecPerf", L"EErec Performance", L"Logs manual protection, split blocks, and other things that might impact performance."},
		LD_EEout = {L"EEout", L"EE Console", L"Shows the game developer's logging text (EE processor)"},
		LD_IOPout = {L"IOPout", L"IOP Console", L"Shows the game developer's logging text (IOP processor)"};

	// File-local short names for the rows of the tables below. They are values of TraceCpu, not to
	// be confused with TraceLogs.EE and TraceLogs.IOP, which are groups of sources.
	constexpr TraceCpu EE = TraceCpu::EE;
	constexpr TraceCpu IOP = TraceCpu::IOP;
	// The category is chosen row by row and does not follow from the descriptor. Memory is General
	// for the EE but Disasm for the IOP, and IPU counts as Registers although it also logs
	// decoding.
	constexpr TraceCategory General = TraceCategory::General;
	constexpr TraceCategory Disasm = TraceCategory::Disasm;
	constexpr TraceCategory Registers = TraceCategory::Registers;
	constexpr TraceCategory Events = TraceCategory::Events;
} // namespace

// The rows are matched to the members of the set by position, not by name, so their order must
// stay that of the declaration. Two rows of the same type that trade places still compile, but
// then each member logs under the other's key and description. SIF stands outside both groups and
// is given neither a processor nor a category. VIFcodes has a source type of its own, so its row
// names that type and passes only the descriptor.
TraceLogSourceSet TraceLogs = {
	TraceLogSource(TLD_SIF),
	{
		{TLD_EE_Bios, EE, General},
		{TLD_EE_Memory, EE, General},
		{TLD_EE_R5900, EE, Disasm},
		{TLD_EE_COP0, EE, Disasm},
		{TLD_EE_FPU, EE, Disasm},
		{TLD_EE_VUmacro, EE, Disasm},
		{TLD_EE_Cache, EE, Disasm},
		{TLD_EE_HwRegs, EE, Registers},
		{TLD_EE_UnknownRegs, EE, Registers},
		{TLD_EE_DmaRegs, EE, Registers},
		{TLD_EE_IPU, EE, Registers},
		{TLD_EE_GIFtags, EE, General},
		VifCodeTraceLogSource(TLD_EE_VIFcodes),
		{TLD_EE_MSKPATH3, EE, General},
		{TLD_EE_DmaCtrl, EE, Events},
		{TLD_EE_Counters, EE, Events},
		{TLD_EE_MFIFO, EE, Events},
		{TLD_EE_VIF, EE, Events},
		{TLD_EE_GIF, EE, Events},
	},
	{
		{TLD_IOP_Bios, IOP, General},
		{TLD_IOP_Memorycards, IOP, General},
		{TLD_IOP_Pad, IOP, General},
		{TLD_IOP_R3000A, IOP, Disasm},
		{TLD_IOP_COP2, IOP, Disasm},
		{TLD_IOP_Memory, IOP, Disasm},
		{TLD_IOP_HwRegs, IOP, Registers},
		{TLD_IOP_UnknownRegs, IOP, Registers},
		{TLD_IOP_DmaRegs, IOP, Registers},
		{TLD_IOP_DmaCtrl, IOP, Events},
		{TLD_IOP_Counters, IOP, Events},
		{TLD_IOP_CDVD, IOP, Events},
	},
};

// A flat view of the set for code that must visit the sources without knowing their groups: SIF,
// then 19 EE sources, then 12 IOP sources, 32 in all. A new source needs an entry here as well as
// a row above. With the bound fixed by TraceLogSourceCount, too many entries fail to compile, but
// too few leave null pointers at the end without an error. The pointers are const while the
// sources they point to can still be changed.
TraceLogSource* const TraceLogSourceList[TraceLogSourceCount] = {
	&TraceLogs.SIF,

	&TraceLogs.EE.Bios,
	&TraceLogs.EE.Memory,
	&TraceLogs.EE.R5900,
	&TraceLogs.EE.COP0,
	&TraceLogs.EE.FPU,
	&TraceLogs.EE.VUmacro,
	&TraceLogs.EE.Cache,
	&TraceLogs.EE.HwRegs,
	&TraceLogs.EE.UnknownRegs,
	&TraceLogs.EE.DmaRegs,
	&TraceLogs.EE.IPU,
	&TraceLogs.EE.GIFtags,
	&TraceLogs.EE.VIFcodes,
	&TraceLogs.EE.MSKPATH3,
	&TraceLogs.EE.DmaCtrl,
	&TraceLogs.EE.Counters,
	&TraceLogs.EE.MFIFO,
	&TraceLogs.EE.VIF,
	&TraceLogs.EE.GIF,

	&TraceLogs.IOP.Bios,
	&TraceLogs.IOP.Memorycards,
	&TraceLogs.IOP.Pad,
	&TraceLogs.IOP.R3000A,
	&TraceLogs.IOP.COP2,
	&TraceLogs.IOP.Memory,
	&TraceLogs.IOP.HwRegs,
	&TraceLogs.IOP.UnknownRegs,
	&TraceLogs.IOP.DmaRegs,
	&TraceLogs.IOP.DmaCtrl,
	&TraceLogs.IOP.Counters,
	&TraceLogs.IOP.CDVD,
};

// Console sources are not in TraceLogSourceList, so a loop over that list does not reach them. The
// first two are given a colour of their own; EEout and IOPout are plain LogSource objects built
// without one. These rows are matched by position too.
ConsoleLogSourceSet ConsoleLogs = {
	ConsoleLogSource(LD_ELF, ConsoleColor::Gray),
	ConsoleLogSource(LD_EErecPerf, ConsoleColor::Gray),
	LogSource(LD_EEout),
	LogSource(LD_IOPout),
};
