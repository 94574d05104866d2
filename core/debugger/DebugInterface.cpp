/*
 * Lets the debugger read and change both emulated CPUs through one interface. Addresses are
 * checked first: the EE folds its segments onto a physical address, then both CPUs put the
 * question to the same windows and page table. An EE access also needs a mapped virtual page.
 * Registers are reached by category and number, straight in the emulator's live state, so a value
 * set here is what the CPU goes on with. Run state comes from the core thread that both CPUs
 * share.
 */
#include "debugger/DebugInterface.h"

#include "debugger/R5900Disassembler.h"
#include "ee/FPU.h"
#include "hw/Vsync.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "memory/vtlb.h"
#include "system/SysCoreThread.h"
#include "vu/VUmicro.h"

#include "Utilities/StringHelpers.h"

EeDebugInterface eeDebug;
IopDebugInterface iopDebug;

// Indexed by register number, so the order is part of the meaning: entry 4 is "a0", entry 29 is
// "sp".
const char* const R3000GprNames[32] = {
	"r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
	"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

namespace
{
	const char* const Invalid = "Invalid";

	const char* const eeCop0Names[32] = {
		"Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "*RES*",
		"BadVAddr", "Count", "EntryHi", "Compare", "Status", "Cause", "ExceptPC", "PRevID",
		"Config", "LLAddr", "WatchLo", "WatchHi", "*RES*", "*RES*", "*RES*", "Debug",
		"DEPC", "PerfCnt", "ErrCtl", "CacheErr", "TagLo", "TagHi", "ErrorEPC", "DESAVE"};
	const char* const eeFpuNames[32] = {
		"FPR0", "FPR1", "FPR2", "FPR3", "FPR4", "FPR5", "FPR6", "FPR7", "FPR8", "FPR9", "FPR10",
		"FPR11", "FPR12", "FPR13", "FPR14", "FPR15", "FPR16", "FPR17", "FPR18", "FPR19", "FPR20",
		"FPR21", "FPR22", "FPR23", "FPR24", "FPR25", "FPR26", "FPR27", "FPR28", "FPR29", "FPR30", "FPR31"};
	const char* const eeVfNames[32] = {
		"VF00", "VF01", "VF02", "VF03", "VF04", "VF05", "VF06", "VF07", "VF08", "VF09", "VF10",
		"VF11", "VF12", "VF13", "VF14", "VF15", "VF16", "VF17", "VF18", "VF19", "VF20",
		"VF21", "VF22", "VF23", "VF24", "VF25", "VF26", "VF27", "VF28", "VF29", "VF30", "VF31"};
	// Entries 0-15 are the integer registers and 16-31 the control registers, in the same
	// numbering as VU0.VI, which GetRegister indexes with the same number.
	const char* const eeViNames[32] = {
		"VI00", "VI01", "VI02", "VI03", "VI04", "VI05", "VI06", "VI07",
		"VI08", "VI09", "VI10", "VI11", "VI12", "VI13", "VI14", "VI15",
		"Status", "MAC", "Clip", "*RES*", "R", "I", "Q", "*RES*",
		"*RES*", "*RES*", "TPC", "CMSAR0", "FBRST", "VPU-STAT", "*RES*", "CMSAR1"};

	// Category 0 of both CPUs: 32 general registers, then pc, hi and lo.
	constexpr uint32_t GprCount = 35;
	// These numbers exist in the interface alone. They have to be turned into the CPU's own pc, hi
	// and lo before an array is indexed, as both GetRegister and SetRegister do.
	constexpr uint32_t GprPc = 32, GprHi = 33, GprLo = 34;

	// Number 4 gives "a0", 33 gives special[1], "hi", and 35 or more gives "Invalid", so callers
	// need no range check of their own.
	const char* GprName(uint32_t number)
	{
		static const char* const special[3] = {"pc", "hi", "lo"};
		if (number < 32)
			return R3000GprNames[number];
		return number < GprCount ? special[number - 32] : Invalid;
	}

	// Clearing the value first is what leaves words 1-3 zero; Word(0xFFFFFFFF) therefore has ones
	// in its lowest word and nowhere else.
	u128 Word(uint32_t low)
	{
		u128 value = {};
		value.UL[0] = low;
		return value;
	}

	// The windows that hold registers rather than memory, and the page table
	// of the EE's 512 MB physical space: the part of the validity rule both
	// CPUs share (the IOP's addresses are judged by the EE's map on purpose).
	bool IsValidPhysical(uint32_t address)
	{
		// These windows have to be accepted before the bit 30 test below, which would refuse the
		// one at 0x70000000.
		if ((address >= 0x10000000 && address <= 0x1000FFFF) || (address >= 0x12000000 && address <= 0x120010FF) ||
			(address >= 0x70000000 && address <= 0x70003FFF))
			return true;
		// Without this test the 29-bit mask below would fold such an address onto ordinary memory:
		// 0x40100000 would pass as 0x00100000.
		if (address & 0x40000000)
			return false;
		// A negative entry is a handler page; 0 a page that is not mapped, in
		// all of its bytes (not only where entry + offset is zero).
		const int32_t entry = vtlbRecord.vtlbPhysicalSpaceMap[(address & 0x1FFFFFFF) >> VtlbPageBits];
		return entry > 0;
	}

	int CoreThreadState() { return GetCoreThread().GetExecutionMode(); }
} // namespace

// --------------------------------------------------------------------------------------
//  Shared operations
// --------------------------------------------------------------------------------------
bool DebugInterface::IsAlive()
{
	// This and the tests below compare execution modes by rank, so they depend on the order of the
	// SysExecutionStates values.
	return CoreThreadState() > SysExecutionStates::ExecMode_Suspended && eeFrameCount != 0;
}

bool DebugInterface::IsCpuPaused()
{
	return CoreThreadState() <= SysExecutionStates::ExecMode_Paused;
}

void DebugInterface::PauseCpu()
{
	if (CoreThreadState() > SysExecutionStates::ExecMode_Paused)
		GetCoreThread().Pause();
}

std::string DebugInterface::Disassemble(uint32_t address)
{
	// Read32 is virtual, so the word comes from the CPU this object stands for. The address goes
	// along because MIPS branch targets are relative to the instruction's own place.
	std::string text;
	r5900DisassembleWord(text, Read32(address), address);
	return text;
}

void DebugInterface::ResumeCpu()
{
	if (CoreThreadState() <= SysExecutionStates::ExecMode_Paused)
		GetCoreThread().Resume();
}

// --------------------------------------------------------------------------------------
//  EE
// --------------------------------------------------------------------------------------
bool EeDebugInterface::IsValidAddress(uint32_t address)
{
	// The test is on the address as given: 0x00001000 is refused, yet 0x80001000, which folds onto
	// the same physical address, goes on to the page table.
	if (address < 0x00080000)
		return false;
	// This has to return here: folded, the range would have bit 30 set and IsValidPhysical would
	// refuse it. Reads and writes still ask whether the page is mapped.
	if (address >= 0xFFFF8000)
		return true;
	// kseg0 and kseg1 name the physical address in their low 29 bits (the
	// boot ROM at 0xBFC00000, the registers at 0xB0000000); the mirror of
	// kuseg at 0x20000000-0x3FFFFFFF folds onto its first 256 MB.
	uint32_t physical = address & 0x7FFFFFFF;
	// 0xBFC00000 becomes 0x1FC00000, and 0x30100000 becomes 0x00100000 in the branch below. The
	// kseg test comes first because clearing bit 31 alone would turn 0xBFC00000 into 0x3FC00000,
	// which the mirror rule would fold to the wrong place.
	if (address >= 0x80000000 && address < 0xC0000000)
		physical = address & 0x1FFFFFFF;
	else if ((physical >> 28) == 2 || (physical >> 28) == 3)
		physical &= 0x0FFFFFFF;
	return IsValidPhysical(physical);
}

// A valid address whose virtual page is unmapped (kuseg before the guest
// set up its TLB) would raise a guest TLB miss, which writes EPC, Cause
// and pc: the debugger leaves such pages alone.
bool EeDebugInterface::IsAccessible(uint32_t address)
{
	return IsValidAddress(address) && vtlbIsMappedAddress(address);
}

uint32_t EeDebugInterface::Read8(uint32_t address)
{
	// The failure value is 32 bits wide even for a byte, so callers that want just the byte mask
	// it with 0xFF.
	return IsAccessible(address) ? vtlbRead8(address) : 0xFFFFFFFF;
}

uint32_t EeDebugInterface::Read16(uint32_t address)
{
	return IsAccessible(address) ? vtlbRead16(address) : 0xFFFFFFFF;
}

uint32_t EeDebugInterface::Read32(uint32_t address)
{
	// A refused read looks the same as a word that holds 0xFFFFFFFF; ask IsAccessible where the
	// difference matters.
	return IsAccessible(address) ? vtlbRead32(address) : 0xFFFFFFFF;
}

uint64_t EeDebugInterface::Read64(uint32_t address)
{
	// The failure value is set beforehand and stays unless the read through the pointer replaces
	// it.
	uint64_t value = ~0ull;
	if (IsAccessible(address))
		vtlbRead64(address, &value);
	return value;
}

u128 EeDebugInterface::Read128(uint32_t address)
{
	u128 value = Word(0xFFFFFFFF);
	if (IsAccessible(address))
		vtlbRead128(address, &value);
	return value;
}

void EeDebugInterface::Write8(uint32_t address, uint8_t value)
{
	if (IsAccessible(address))
		vtlbWrite8(address, value);
}

int EeDebugInterface::GetRegisterCategoryCount()
{
	return EECAT_COUNT;
}

const char* EeDebugInterface::GetRegisterCategoryName(uint32_t category)
{
	// Ordered as RegisterCategory, like the sizes and counts below. A new category needs an entry
	// in all three, since C++ fills a missing one with null or zero without complaint.
	static const char* const names[EECAT_COUNT] = {"GPR", "CP0", "CP1", "CP2f", "CP2i"};
	return category < EECAT_COUNT ? names[category] : Invalid;
}

int EeDebugInterface::GetRegisterSize(uint32_t category)
{
	static const int sizes[EECAT_COUNT] = {128, 32, 32, 128, 32};
	return category < EECAT_COUNT ? sizes[category] : 0;
}

int EeDebugInterface::GetRegisterCount(uint32_t category)
{
	static const int counts[EECAT_COUNT] = {GprCount, 32, 32, 32, 32};
	// The 0 for an unknown category also guards the register calls: each number is at or above it,
	// so GetRegisterName, GetRegister and SetRegister turn back before they index a table.
	return category < EECAT_COUNT ? counts[category] : 0;
}

RegisterType EeDebugInterface::GetRegisterType(uint32_t category)
{
	return category == EECAT_CP1 ? REGTYPE_FLOAT : REGTYPE_NORMAL;
}

const char* EeDebugInterface::GetRegisterName(uint32_t category, uint32_t number)
{
	if (number >= uint32_t(GetRegisterCount(category)))
		return Invalid;
	switch (category)
	{
		case EECAT_GPR: return GprName(number);
		case EECAT_CP0: return eeCop0Names[number];
		case EECAT_CP1: return eeFpuNames[number];
		case EECAT_CP2F: return eeVfNames[number];
		case EECAT_CP2I: return eeViNames[number];
		default: return Invalid;
	}
}

u128 EeDebugInterface::GetRegister(uint32_t category, uint32_t number)
{
	u128 value = {};
	if (number >= uint32_t(GetRegisterCount(category)))
		return value;
	switch (category)
	{
		case EECAT_GPR:
			if (number == GprPc)
				return Word(cpuRegs.pc);
			// hi and lo are returned with their full 128 bits, like the general registers; pc
			// fills word 0 alone.
			return number == GprHi ? cpuRegs.HI : number == GprLo ? cpuRegs.LO
																  : cpuRegs.GPR[number];
		case EECAT_CP0: return Word(cpuRegs.CP0.r[number]);
		case EECAT_CP1: return Word(fpuRegs.fpr[number].UL);
		case EECAT_CP2F:
			for (int i = 0; i < 4; ++i)
				value.UL[i] = VU0.VF[number].UL[i];
			return value;
		case EECAT_CP2I: return Word(VU0.VI[number].UL);
	}
	return value;
}

// A bad category or number is ignored. The 32-bit registers take word 0 and drop the rest, while
// general registers, hi, lo and the vector registers take all four words.
void EeDebugInterface::SetRegister(uint32_t category, uint32_t number, u128 value)
{
	if (number >= uint32_t(GetRegisterCount(category)))
		return;
	switch (category)
	{
		case EECAT_GPR:
			if (number == GprPc)
				cpuRegs.pc = value.UL[0];
			else
				(number == GprHi ? cpuRegs.HI : number == GprLo ? cpuRegs.LO
																: cpuRegs.GPR[number]) = value;
			break;
		case EECAT_CP0: cpuRegs.CP0.r[number] = value.UL[0]; break;
		case EECAT_CP1: fpuRegs.fpr[number].UL = value.UL[0]; break;
		case EECAT_CP2F:
			for (int i = 0; i < 4; ++i)
				VU0.VF[number].UL[i] = value.UL[i];
			break;
		case EECAT_CP2I: VU0.VI[number].UL = value.UL[0]; break;
	}
}

wxString EeDebugInterface::GetRegisterString(uint32_t category, uint32_t number)
{
	// CP0 and general registers go through GetRegister, which answers zero for a bad number. The
	// float case reads the register directly and so needs its own bound. The vector and integer
	// categories give an empty string.
	switch (category)
	{
		case EECAT_GPR:
		case EECAT_CP0: return u128ToString(GetRegister(category, number));
		case EECAT_CP1: return number < 32 ? wxString::Format(L"%f", double(fpuRegs.fpr[number].f)) : wxString();
		default: return wxString();
	}
}

u128 EeDebugInterface::GetHi()
{
	return cpuRegs.HI;
}

u128 EeDebugInterface::GetLo()
{
	return cpuRegs.LO;
}

uint32_t EeDebugInterface::GetPc()
{
	return cpuRegs.pc;
}

void EeDebugInterface::SetPc(uint32_t value)
{
	cpuRegs.pc = value;
}

uint32_t EeDebugInterface::GetCycles()
{
	return cpuRegs.cycle;
}

// --------------------------------------------------------------------------------------
//  IOP
// --------------------------------------------------------------------------------------
bool IopDebugInterface::IsValidAddress(uint32_t address)
{
	// Neither the EE's lower limit nor its segment folding applies here. 0xBFC00000 still works,
	// as bit 30 is clear and the page lookup uses the low 29 bits, 0x1FC00000.
	return IsValidPhysical(address);
}

uint32_t IopDebugInterface::Read8(uint32_t address)
{
	return IsValidAddress(address) ? iopMemRead8(address) : 0xFFFFFFFF;
}

uint32_t IopDebugInterface::Read16(uint32_t address)
{
	return IsValidAddress(address) ? iopMemRead16(address) : 0xFFFFFFFF;
}

uint32_t IopDebugInterface::Read32(uint32_t address)
{
	return IsValidAddress(address) ? iopMemRead32(address) : 0xFFFFFFFF;
}

uint64_t IopDebugInterface::Read64(uint32_t)
{
	// The answer is 0 whatever the address, so it says nothing about validity, unlike the all-ones
	// value of the narrower reads. Read128 below behaves the same way.
	return 0;
}

u128 IopDebugInterface::Read128(uint32_t)
{
	return u128{};
}

void IopDebugInterface::Write8(uint32_t address, uint8_t value)
{
	if (IsValidAddress(address))
		iopMemWrite8(address, value);
}

int IopDebugInterface::GetRegisterCategoryCount()
{
	return 1;
}

const char* IopDebugInterface::GetRegisterCategoryName(uint32_t category)
{
	return category == EECAT_GPR ? "GPR" : Invalid;
}

int IopDebugInterface::GetRegisterSize(uint32_t category)
{
	return category == EECAT_GPR ? 32 : 0;
}

int IopDebugInterface::GetRegisterCount(uint32_t category)
{
	return category == EECAT_GPR ? GprCount : 0;
}

RegisterType IopDebugInterface::GetRegisterType(uint32_t)
{
	return REGTYPE_NORMAL;
}

const char* IopDebugInterface::GetRegisterName(uint32_t category, uint32_t number)
{
	return category == EECAT_GPR ? GprName(number) : Invalid;
}

u128 IopDebugInterface::GetRegister(uint32_t category, uint32_t number)
{
	// A bad request answers 0xFFFFFFFF here, where the EE answers zero.
	if (category != EECAT_GPR || number >= GprCount)
		return Word(0xFFFFFFFF);
	if (number == GprPc)
		return Word(iopRegs.pc);
	// hi and lo lie in the same array as the general registers, but at the IOP's own indices, so
	// 33 and 34 are translated first.
	return Word(iopRegs.gpr[number == GprHi ? IopGpr_Hi : number == GprLo ? IopGpr_Lo
																		  : number]);
}

void IopDebugInterface::SetRegister(uint32_t category, uint32_t number, u128 value)
{
	if (category != EECAT_GPR || number >= GprCount)
		return;
	if (number == GprPc)
		iopRegs.pc = value.UL[0];
	else
		iopRegs.gpr[number == GprHi ? IopGpr_Hi : number == GprLo ? IopGpr_Lo
																  : number] = value.UL[0];
}

wxString IopDebugInterface::GetRegisterString(uint32_t category, uint32_t number)
{
	// An unknown category gives the text "Invalid"; a number past the count gives GetRegister's
	// 0xFFFFFFFF as text.
	return category == EECAT_GPR ? u128ToString(GetRegister(category, number)) : wxString(Invalid);
}

u128 IopDebugInterface::GetHi()
{
	return Word(iopRegs.gpr[IopGpr_Hi]);
}

u128 IopDebugInterface::GetLo()
{
	return Word(iopRegs.gpr[IopGpr_Lo]);
}

uint32_t IopDebugInterface::GetPc()
{
	return iopRegs.pc;
}

void IopDebugInterface::SetPc(uint32_t value)
{
	iopRegs.pc = value;
}

uint32_t IopDebugInterface::GetCycles()
{
	return iopRegs.cycle;
}
