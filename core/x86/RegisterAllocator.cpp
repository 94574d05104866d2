/*
 * Caches guest register values in host x86, MMX and XMM registers while code is being emitted, so
 * that repeated uses need fewer trips through memory. A table per register class records which
 * value a host register holds, whether it is readable or dirty, and when it was last requested. An
 * alloc call first looks for the value in its table, then takes a free register or evicts one,
 * which emits the store of a dirty value, and finally emits a load if the caller wants to read. A
 * request marks the register as needed, which shields it from eviction until the matching
 * clearNeeded call at the end of the instruction. Known constants live outside the tables in two
 * bit masks and are stored to memory before a load that depends on them. The tables describe the
 * state at the current emit position, so emitted code and table updates have to stay in step.
 */
#include "x86/RegisterAllocator.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "ee/FPU.h"
#include "iop/R3000A.h"
#include "vu/VUmicro.h"

#include <cstring>

X86RegInfo x86RegTable[RegTableSize];
MMXRegInfo mmxRegTable[RegTableSize];
XMMRegInfo xmmRegTable[RegTableSize];
// Picks the instruction for 64-bit XMM loads: MOVLPS for registers marked as float, MOVQ
// otherwise.
thread_local uint8_t xXmmHoldsFloat[RegTableSize];
bool mmxRegsUsed = false;

RecRegUsage* recCurrentRegUsage = nullptr;

// One bit per general register. Bit 0 starts set in both masks because $0 is a known zero that
// needs no store; a register that is known but not written still has its value only in
// eeConstValues.
uint32_t eeConstKnownMask = 1;
uint32_t eeConstWrittenMask = 1;
alignas(16) EeReg128 eeConstValues[32];

uint32_t recJumpWritebackWord = 0;

namespace
{
	// Stamps copied into a table entry on each request; the entry with the lowest stamp is the
	// eviction candidate.
	uint16_t x86Counter, mmxCounter, xmmCounter;
	// Where the next search for a free register begins. It moves past the register just handed
	// out, so allocations rotate through the table instead of reusing the same one at once.
	int x86StartIndex, mmxStartIndex, xmmStartIndex;

	// Fixed encodings the emitter has no named form for.
	const xSimdOpcode MovdToMmx(0x00, 0x6E), MovdFromMmx(0x00, 0x7E);
	const xSimdOpcode MovqToMmx(0x00, 0x6F), MovqFromMmx(0x00, 0x7F);
	const xSimdOpcode MovdFromXmm(0x66, 0x7E);
	const xSimdOpcode MovssLoad(0xF3, 0x10), MovssStore(0xF3, 0x11);
	// With the F3 prefix, 0x7E loads into the XMM register, the opposite direction of the
	// 66-prefixed form above.
	const xSimdOpcode MovqLoadXmm(0xF3, 0x7E);
	const xSimdOpcode Movq2dq(0xF3, 0xD6), Movdq2q(0xF2, 0xD6);

	// The usage flags the spill choices read; all zero outside a block.
	const RecRegUsage& CurrentUsage()
	{
		// With no flags set, the usage test in MmxSpillable and XmmSpillableGpr passes for any
		// general register, so outside a block the needed flag is what protects one.
		static const RecRegUsage none = {};
		return recCurrentRegUsage ? *recCurrentRegUsage : none;
	}

	xMem32 At(const void* p)
	{
		return xMem32::FromPointer(p);
	}

	// The slot of a general register in the allocators' numbering (32 HI, 33 LO).
	EeReg128* GprSlot(int gpr)
	{
		// HI and LO must be tested before the mask is applied: 32 & 31 is 0 and 33 & 31 is 1,
		// which would alias them to $0 and $1.
		if (gpr == MMX_HI)
			return &cpuRegs.HI;
		if (gpr == MMX_LO)
			return &cpuRegs.LO;
		return &cpuRegs.GPR[gpr & 31];
	}

	// Any non-zero value selects VU1, so callers may pass a masked flag bit as well as a plain
	// index.
	VuRegisters& VuOf(int vu)
	{
		return vu ? VU1 : VU0;
	}

	bool IsKnownConst(int gpr)
	{
		return gpr < 32 && (eeConstKnownMask >> gpr & 1);
	}

	// HI (32) and LO (33) share the GPR numbering but have no constant bit:
	// a shift by 32 or 33 would clear $0's or $1's on x86.
	void ForgetConst(int gpr)
	{
		if (gpr < 32)
			eeConstKnownMask &= ~(1u << gpr);
	}

	// The three ways to drop a cached register: 0 writes it back and frees
	// it, 1 writes it back and keeps it (clean, readable), 2 frees it
	// without writing back (`discard` clears what a free would).
	template <typename Info, typename Free, typename WriteBack, typename Discard>
	void DeleteCached(Info& info, int index, int flush, Free free, WriteBack writeBack, Discard discard)
	{
		switch (flush)
		{
			case 0:
				free(index);
				break;
			case 1:
				writeBack(index);
				info.mode |= MODE_READ;
				break;
			default:
				discard(info);
				info.inuse = 0;
				break;
		}
	}

	// End of an instruction: nothing is needed any more, and what it wrote
	// may now be read.
	template <typename Table>
	void ClearNeeded(Table& table)
	{
		for (auto& info : table)
		{
			if (info.inuse && (info.mode & MODE_WRITE))
				info.mode |= MODE_READ;
			info.needed = 0;
		}
	}

	// Every cached register written back and kept.
	template <typename Table, typename WriteBack>
	void FlushAll(Table& table, WriteBack writeBack)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (table[i].inuse)
			{
				writeBack(i);
				table[i].mode |= MODE_READ;
			}
	}

	// Counts entries that are both in use and dirty; a stale MODE_WRITE on a released entry does
	// not count.
	template <typename Table>
	int CountDirty(const Table& table)
	{
		int n = 0;
		for (const auto& info : table)
			n += info.inuse && (info.mode & MODE_WRITE);
		return n;
	}

	// For the tables whose free clears nothing beyond `inuse`.
	constexpr auto NothingMoreToClear = [](auto&) {};
} // namespace

// ======================================================================================
//  x86 registers
// ======================================================================================

uintptr_t x86regGuestAddr(int type, int reg)
{
	// The VU1 bit is a modifier on the type: it selects the register file here and is stripped
	// before the switch, so one case serves both units.
	VuRegisters& vu = VuOf(type & X86TYPE_VU1);
	switch (type & ~X86TYPE_VU1)
	{
		case X86TYPE_GPR: return reinterpret_cast<uintptr_t>(&cpuRegs.GPR[reg & 31].UL[0]);
		case X86TYPE_VI: return reinterpret_cast<uintptr_t>(&vu.VI[reg & 31]);
		case X86TYPE_VUVAL22: return reinterpret_cast<uintptr_t>(&vu.VI[22]);
		case X86TYPE_VUVAL23: return reinterpret_cast<uintptr_t>(&vu.VI[23]);
		case X86TYPE_VUSTATE0: return reinterpret_cast<uintptr_t>(&vu.pendingQ);
		case X86TYPE_VUSTATE1: return reinterpret_cast<uintptr_t>(&vu.pendingP);
		case X86TYPE_PSX: return reinterpret_cast<uintptr_t>(&iopRegs.gpr[reg < 34 ? reg : 0]);
		case X86TYPE_JUMPWB: return reinterpret_cast<uintptr_t>(&recJumpWritebackWord);
		// Types without a guest location, such as temporaries, yield 0. LoadX86 and WriteBackX86
		// take that as nothing to load or store.
		default: return 0;
	}
}

namespace
{
	// VI registers 0 to 15 are moved as 16-bit values: loads zero-extend and write-backs store
	// only two bytes, leaving the rest of the slot as it was. Higher VI numbers use the full 32
	// bits.
	bool IsShortVi(int type, int reg)
	{
		return isViType(type) && reg < 16;
	}

	// Emits the load of a guest value into an x86 register. It leaves the table entry alone, so
	// the caller sets the mode flags.
	void LoadX86(int x86reg, int type, int reg)
	{
		const xReg32 r(x86reg);
		if (type == X86TYPE_GPR)
		{
			if (reg == 0)
			{
				xXOR.RegReg(r, r);
				return;
			}
			// Memory has to be current before the load reads it, so a pending constant and any
			// dirty MMX or XMM copy are stored first. Those copies are kept at this point and
			// dropped only after the load.
			flushConstReg(reg);
			deleteMMXreg(MMX_GPR + reg, 1);
			deleteGPRtoXMMreg(reg, 1);
			if (IsKnownConst(reg))
				xMovRegImm(r, static_cast<int32_t>(eeConstValues[reg].UL[0]));
			else
				xMovRegInd(r, At(&cpuRegs.GPR[reg].UL[0]));
			// The write-back above already ran, so the other copies can be discarded without a
			// second store. From here the x86 register is the cached copy.
			deleteMMXreg(MMX_GPR + reg, 2);
			deleteGPRtoXMMreg(reg, 2);
			return;
		}
		if (IsShortVi(type, reg))
		{
			if (reg == 0)
				xXOR.RegReg(r, r);
			else
				xMOVZX.RegInd16(r, xMem(At(reinterpret_cast<void*>(x86regGuestAddr(type, reg)))));
			return;
		}
		if (const uintptr_t loc = x86regGuestAddr(type, reg))
			xMovRegInd(r, At(reinterpret_cast<void*>(loc)));
	}

	// Stores a dirty register and marks it clean but leaves it in use; a clean or unused one emits
	// nothing. That makes it harmless to call repeatedly.
	void WriteBackX86(int x86reg)
	{
		X86RegInfo& info = x86RegTable[x86reg];
		if (!info.inuse || !(info.mode & MODE_WRITE))
			return;
		const uintptr_t loc = x86regGuestAddr(info.type, info.reg);
		if (loc)
		{
			if (IsShortVi(info.type, info.reg))
				xMovIndReg(xMem16::FromPointer(reinterpret_cast<void*>(loc)), xReg16(x86reg));
			else
				xMovIndReg(At(reinterpret_cast<void*>(loc)), xReg32(x86reg));
		}
		info.mode &= ~MODE_WRITE;
	}

	// ESP is the stack pointer, and EAX serves as scratch in flushConstRegs and
	// storeSignFlagToMem, so a value cached there would be overwritten.
	bool Unusable(int reg)
	{
		return reg == 0 || reg == 4 || reg == 5; // EAX, ESP, EBP
	}
} // namespace

// Forgets the cached state without emitting any store. Dirty values that still matter must be
// flushed or freed beforehand.
void initX86regs()
{
	std::memset(x86RegTable, 0, sizeof(x86RegTable));
	x86Counter = 0;
	x86StartIndex = 0;
}

// Looks for an unused register, then an unneeded temporary, then the unneeded register with the
// lowest stamp. Evicting goes through freeX86reg, so a dirty value is stored first. Returns -1
// when every candidate is needed, and does not mark the result as in use; the caller must do that.
int getFreeX86reg(int mode)
{
	// In 32-bit code only registers 0 to 3 have a directly addressable low byte; encodings 4 to 7
	// mean AH, CH, DH and BH in byte instructions. EAX is excluded too, which leaves 1 to 3 for
	// byte requests.
	const int maxreg = (mode & MODE_8BITREG) ? 4 : 8;
	for (int i = 0; i < RegTableSize; ++i)
	{
		const int reg = (x86StartIndex + i) % RegTableSize;
		if (Unusable(reg) || reg >= maxreg)
			continue;
		if (!x86RegTable[reg].inuse)
		{
			x86StartIndex = (reg + 1) % RegTableSize;
			return reg;
		}
	}
	// The first pass found no unused candidate, so the entries looked at from here on are all in
	// use and that flag need not be tested again.
	for (int reg = 1; reg < maxreg; ++reg)
		if (!Unusable(reg) && !x86RegTable[reg].needed && x86RegTable[reg].type == X86TYPE_TEMP)
		{
			freeX86reg(reg);
			return reg;
		}
	int oldest = -1;
	for (int reg = 1; reg < maxreg; ++reg)
		if (!Unusable(reg) && !x86RegTable[reg].needed && (oldest < 0 || x86RegTable[reg].counter < x86RegTable[oldest].counter))
			oldest = reg;
	if (oldest >= 0)
		freeX86reg(oldest);
	return oldest;
}

// Returns the x86 register caching the given guest value, allocating one if needed. A non-negative
// x86reg demands that particular register, and a copy held elsewhere is moved there; a negative
// one accepts any. Returns -1 if nothing can be evicted.
int allocX86reg(int x86reg, int type, int reg, int mode)
{
	int source = -1;
	const bool byteReg = (mode & MODE_8BITREG) != 0;
	mode &= ~MODE_8BITREG;

	// A byte request cannot use a copy sitting in registers 4 to 7, so that copy is released and
	// becomes the source of a move. Its dirty flag goes along with it, because memory has not yet
	// received the value.
	if (byteReg)
		for (int i = 4; i < 8; ++i)
		{
			X86RegInfo& info = x86RegTable[i];
			if (info.inuse && info.type == type && info.reg == reg)
			{
				if (mode & MODE_READ)
					source = i;
				mode |= info.mode & MODE_WRITE;
				info.inuse = 0;
			}
		}

	for (int i = 1; i < (byteReg ? 4 : 8); ++i)
	{
		if (i == 4 || i == 5)
			continue;
		X86RegInfo& info = x86RegTable[i];
		if (!info.inuse || info.type != type || info.reg != reg)
			continue;
		if (x86reg >= 0 && x86reg != i)
		{
			mode |= info.mode & MODE_WRITE;
			if (info.mode & MODE_READ)
				source = i;
			info.inuse = 0;
			break;
		}
		if ((mode & MODE_READ) && !(info.mode & MODE_READ))
			LoadX86(i, type, reg);
		info.mode |= mode;
		info.needed = 1;
		info.counter = x86Counter++;
		return i;
	}

	if (x86reg >= 0)
	{
		// What the demanded register held is stored before the register is overwritten.
		if (x86reg != source)
			freeX86reg(x86reg);
	}
	else
		x86reg = getFreeX86reg(byteReg ? MODE_8BITREG : 0);
	kvAssertMsg(x86reg >= 0, L"no x86 register left");
	if (x86reg < 0)
		return -1;

	X86RegInfo& info = x86RegTable[x86reg];
	info.type = static_cast<uint8_t>(type);
	info.reg = static_cast<uint8_t>(reg);
	info.mode = static_cast<uint8_t>(mode);
	info.needed = 1;
	info.inuse = 1;
	info.counter = x86Counter++;

	if (mode & MODE_READ)
	{
		if (source >= 0)
			xMovRegReg(xReg32(x86reg), xReg32(source));
		else
			LoadX86(x86reg, type, reg);
	}
	return x86reg;
}

// Looks a value up without ever allocating, and returns -1 if it is not cached. A hit is still
// marked needed and restamped, even with mode 0, and is loaded if the caller wants to read a
// register that was not readable.
int checkX86reg(int type, int reg, int mode)
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		X86RegInfo& info = x86RegTable[i];
		if (!info.inuse || info.type != type || info.reg != reg)
			continue;
		if ((mode & MODE_READ) && !(info.mode & MODE_READ))
			LoadX86(i, type, reg);
		info.mode |= mode & ~MODE_8BITREG;
		info.needed = 1;
		info.counter = x86Counter++;
		return i;
	}
	return -1;
}

void addNeededX86reg(int type, int reg)
{
	for (X86RegInfo& info : x86RegTable)
		if (info.inuse && info.type == type && info.reg == reg)
		{
			info.counter = x86Counter++;
			info.needed = 1;
		}
}

void clearNeededX86regs()
{
	ClearNeeded(x86RegTable);
}

void deleteX86reg(int type, int reg, int flush)
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		X86RegInfo& info = x86RegTable[i];
		if (info.inuse && info.type == type && info.reg == reg)
			DeleteCached(info, i, flush, freeX86reg, WriteBackX86, NothingMoreToClear);
	}
}

// Stores a dirty value, then releases the register. An index outside the table is ignored, so a -1
// from a failed allocation may be passed in.
void freeX86reg(int x86reg)
{
	if (x86reg < 0 || x86reg >= RegTableSize)
		return;
	WriteBackX86(x86reg);
	x86RegTable[x86reg].inuse = 0;
}

void freeX86regs()
{
	for (int i = 0; i < RegTableSize; ++i)
		freeX86reg(i);
}

void flushX86regs()
{
	FlushAll(x86RegTable, WriteBackX86);
}

// ======================================================================================
//  MMX registers
// ======================================================================================

namespace
{
	const void* MmxGuestAddr(int reg)
	{
		if (isMmxGprReg(reg))
			return GprSlot(reg);
		if (reg == MMX_FPUACC)
			return &fpuRegs.ACC;
		if (reg >= MMX_FPU && reg < MMX_FPU + 32)
			return &fpuRegs.fpr[reg - MMX_FPU];
		return nullptr;
	}

	// General registers, HI and LO are cached as 64 bits in MMX registers; the FPU registers and
	// accumulator are moved as 32 bits.
	bool IsMmx64(int reg)
	{
		return isMmxGprReg(reg);
	}

	// Emits the load for an MMX register. $0 is produced by PXOR without touching memory, and a
	// constant still pending is stored first because the load reads the memory slot. A register
	// without a guest address is left unloaded.
	void LoadMmx(int mmxreg, int reg, int mode)
	{
		const xRegMmx mm(mmxreg);
		setMmxUsed();
		if (reg < 32)
		{
			if (reg == 0)
			{
				xPXOR.MmxRegReg(mm, mm);
				return;
			}
			flushConstReg(reg);
		}
		const void* loc = MmxGuestAddr(reg);
		if (!loc)
			return;
		// MODE_MMX32 asks for the low word only; MOVD then clears the upper half of the MMX
		// register.
		const bool wide = IsMmx64(reg) && !(mode & MODE_MMX32);
		(wide ? MovqToMmx : MovdToMmx).RegInd(mm, xMem::FromPointer(loc));
	}

	void WriteBackMmx(int mmxreg)
	{
		MMXRegInfo& info = mmxRegTable[mmxreg];
		if (!info.inuse || !(info.mode & MODE_WRITE))
			return;
		if (const void* loc = MmxGuestAddr(info.reg))
		{
			setMmxUsed();
			(IsMmx64(info.reg) ? MovqFromMmx : MovdFromMmx).RegInd(xRegMmx(mmxreg), xMem::FromPointer(loc));
		}
		info.mode &= ~MODE_WRITE;
	}

	// True when the usage flags lack either the live bit or the used bit. Callers check that the
	// register number is below 34 first, since it indexes the usage record directly.
	bool MmxSpillable(const MMXRegInfo& info)
	{
		const uint8_t flags = CurrentUsage().regs[info.reg];
		return !(flags & EEINST_LIVE0) || !(flags & EEINST_USED);
	}
} // namespace

void setMmxUsed()
{
	mmxRegsUsed = true;
}

void initMMXregs()
{
	std::memset(mmxRegTable, 0, sizeof(mmxRegTable));
	mmxCounter = 0;
	mmxStartIndex = 0;
}

// Tries in order an unused register, an unneeded general register that the usage flags allow to
// go, any unneeded general register, an unneeded temporary, and last the unneeded register with
// the lowest stamp. The result is released but not yet claimed, or is -1 when all are needed.
int getFreeMMXreg()
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		const int reg = (mmxStartIndex + i) % RegTableSize;
		if (!mmxRegTable[reg].inuse)
		{
			mmxStartIndex = (reg + 1) % RegTableSize;
			return reg;
		}
	}
	for (int i = 0; i < RegTableSize; ++i)
	{
		const MMXRegInfo& info = mmxRegTable[i];
		if (!info.needed && info.reg < 34 && MmxSpillable(info))
		{
			freeMMXreg(i);
			return i;
		}
	}
	for (int i = 0; i < RegTableSize; ++i)
		if (!mmxRegTable[i].needed && mmxRegTable[i].reg < 34)
		{
			freeMMXreg(i);
			return i;
		}
	int oldest = -1;
	for (int i = 0; i < RegTableSize; ++i)
	{
		const MMXRegInfo& info = mmxRegTable[i];
		if (info.needed)
			continue;
		if (info.reg == MMX_TEMP)
		{
			oldest = i;
			break;
		}
		if (oldest < 0 || info.counter < mmxRegTable[oldest].counter)
			oldest = i;
	}
	if (oldest >= 0)
		freeMMXreg(oldest);
	return oldest;
}

// Answers without emitting code or evicting. False does not mean getFreeMMXreg would fail, because
// that function also evicts registers this test does not count.
bool hasFreeMMXreg()
{
	for (const MMXRegInfo& info : mmxRegTable)
	{
		if (!info.inuse)
			return true;
		if (!info.needed && info.reg < 34 && MmxSpillable(info))
			return true;
	}
	return false;
}

// Returns the MMX register caching the value, claiming one if needed, or -1. A general register
// found in an XMM register is taken over from there, so that the two tables do not both hold it.
int allocMMXreg(int reg, int mode)
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		MMXRegInfo& info = mmxRegTable[i];
		if (!info.inuse || info.reg != reg)
			continue;
		if ((mode & MODE_READ) && !(info.mode & MODE_READ))
			LoadMmx(i, reg, mode);
		// MODE_MMX32 only steers the load, so it is left out of the stored flags.
		info.mode |= mode & ~MODE_MMX32;
		info.needed = 1;
		info.counter = mmxCounter++;
		return i;
	}

	const int mmxreg = getFreeMMXreg();
	kvAssertMsg(mmxreg >= 0, L"no MMX register left");
	if (mmxreg < 0)
		return -1;
	MMXRegInfo& info = mmxRegTable[mmxreg];
	info.inuse = 1;
	info.reg = static_cast<uint8_t>(reg);
	info.mode = static_cast<uint8_t>(mode & ~MODE_MMX32);
	info.needed = 1;
	info.counter = mmxCounter++;

	const int xmmreg = reg < 32 ? checkXMMreg(XMMTYPE_GPRREG, reg, 0) : -1;
	if (xmmreg >= 0)
	{
		// The upper half goes home, the lower half moves over.
		setMmxUsed();
		xMOVHPS.IndReg(xMem::FromPointer(&cpuRegs.GPR[reg].UL[2]), xRegXmm(xmmreg));
		if (mode & MODE_READ)
			Movdq2q.RegReg(xRegMmx(mmxreg), xRegXmm(xmmreg));
		// If the XMM copy was dirty, the low half has not reached memory yet, so the MMX entry
		// inherits the duty to store it.
		info.mode |= xmmRegTable[xmmreg].mode & MODE_WRITE;
		xmmRegTable[xmmreg].inuse = 0;
	}
	else if (mode & MODE_READ)
		LoadMmx(mmxreg, reg, mode);
	return mmxreg;
}

int checkMMXreg(int reg, int mode)
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		MMXRegInfo& info = mmxRegTable[i];
		if (!info.inuse || info.reg != reg)
			continue;
		if ((mode & MODE_READ) && !(info.mode & MODE_READ))
			LoadMmx(i, reg, mode);
		info.mode |= mode & ~MODE_MMX32;
		info.needed = 1;
		info.counter = mmxCounter++;
		return i;
	}
	return -1;
}

void addNeededMMXreg(int reg)
{
	for (MMXRegInfo& info : mmxRegTable)
		if (info.inuse && info.reg == reg)
		{
			info.counter = mmxCounter++;
			info.needed = 1;
		}
}

void clearNeededMMXregs()
{
	ClearNeeded(mmxRegTable);
}

void deleteMMXreg(int reg, int flush)
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		MMXRegInfo& info = mmxRegTable[i];
		if (info.inuse && info.reg == reg)
			DeleteCached(info, i, flush, freeMMXreg, WriteBackMmx, NothingMoreToClear);
	}
}

void freeMMXreg(int mmxreg)
{
	if (mmxreg < 0 || mmxreg >= RegTableSize)
		return;
	WriteBackMmx(mmxreg);
	mmxRegTable[mmxreg].inuse = 0;
}

void freeMMXregs()
{
	for (int i = 0; i < RegTableSize; ++i)
		freeMMXreg(i);
}

void flushMMXregs()
{
	FlushAll(mmxRegTable, WriteBackMmx);
}

int countDirtyMMXregs()
{
	return CountDirty(mmxRegTable);
}

// Stores the low word sign-extended to 64 bits. The arithmetic shift by 31 fills the word with its
// sign, so 0x80000000 gives an upper word of 0xFFFFFFFF and 0x7FFFFFFF gives 0. The shift destroys
// the cached value, so the register is released without a write-back.
void storeMMXregLo(int mmxreg, int gpr)
{
	const xRegMmx mm(mmxreg);
	setMmxUsed();
	MovdFromMmx.RegInd(mm, xMem::FromPointer(&cpuRegs.GPR[gpr].UL[0]));
	xPSRA.D.MmxImm(mm, 31);
	MovdFromMmx.RegInd(mm, xMem::FromPointer(&cpuRegs.GPR[gpr].UL[1]));
	mmxRegTable[mmxreg].inuse = 0;
}

// ======================================================================================
//  XMM registers
// ======================================================================================

namespace
{
	const void* XmmGuestAddr(const XMMRegInfo& info)
	{
		VuRegisters& vu = VuOf(info.VU);
		switch (info.type)
		{
			case XMMTYPE_VFREG: return &vu.VF[info.reg & 31];
			case XMMTYPE_ACC: return &vu.ACC;
			case XMMTYPE_FPREG: return &fpuRegs.fpr[info.reg & 31];
			case XMMTYPE_FPACC: return &fpuRegs.ACC;
			case XMMTYPE_GPRREG: return GprSlot(info.reg);
			default: return nullptr;
		}
	}

	bool IsFloatType(int type)
	{
		return type == XMMTYPE_VFREG || type == XMMTYPE_ACC || type == XMMTYPE_FPREG || type == XMMTYPE_FPACC;
	}

	// Emits the load suited to the type: one float for FPU registers, otherwise 128 bits or, on
	// request, the low 64. It reads xXmmHoldsFloat, so Claim has to run before it. MOVLPS keeps
	// the upper half of the register while MOVQ clears it.
	void LoadXmm(int xmmreg, const XMMRegInfo& info, int mode)
	{
		const xRegXmm x(xmmreg);
		const void* loc = XmmGuestAddr(info);
		if (!loc)
			return;
		const xMem mem = xMem::FromPointer(loc);
		if (info.type == XMMTYPE_FPREG || info.type == XMMTYPE_FPACC)
			MovssLoad.RegInd(x, mem);
		else if (mode & MODE_XMMLOW64)
		{
			if (xXmmHoldsFloat[xmmreg])
				xMOVLPS.RegInd(x, mem);
			else
				MovqLoadXmm.RegInd(x, mem);
		}
		else
			xMOVAPS.RegInd(x, mem);
	}

	// Finds a register that may be overwritten as scratch, without claiming it. It evicts nothing
	// and returns -1 when all are in use, so callers need a fallback.
	int UnusedXmm(int except)
	{
		for (int i = 0; i < RegTableSize; ++i)
			if (i != except && !xmmRegTable[i].inuse)
				return i;
		return -1;
	}

	// Stores a dirty XMM register and marks it clean. The VU flags narrow the store: MODE_VUXY
	// writes x and y, MODE_VUXYZ writes x, y and z, and the components left out keep their values
	// in memory.
	void WriteBackXmm(int xmmreg)
	{
		XMMRegInfo& info = xmmRegTable[xmmreg];
		if (!info.inuse || !(info.mode & MODE_WRITE))
			return;
		const void* loc = XmmGuestAddr(info);
		const xRegXmm x(xmmreg);
		if (loc)
		{
			const xMem mem = xMem::FromPointer(loc);
			if (info.type == XMMTYPE_VFREG || info.type == XMMTYPE_ACC)
			{
				if (!(info.mode & (MODE_VUXY | MODE_VUXYZ)))
					xMOVAPS.IndReg(mem, x);
				else
				{
					xMOVLPS.IndReg(mem, x);
					if (info.mode & MODE_VUXYZ)
					{
						const xMem z = xMem::FromPointer(static_cast<const uint8_t*>(loc) + 8);
						const int t = UnusedXmm(xmmreg);
						if (t >= 0)
						{
							xMOVLPS.RegReg(xRegXmm(t), x); // MOVHLPS t, x
							MovssStore.RegInd(xRegXmm(t), z);
						}
						else
						{
							// 0xC6 swaps lanes 0 and 2 and leaves 1 and 3 in place. That brings z
							// to the lane MOVSS stores, and the same shuffle again restores the
							// original order.
							xShufpsRegRegImm(x, x, 0xC6);
							MovssStore.RegInd(x, z);
							xShufpsRegRegImm(x, x, 0xC6);
						}
					}
				}
			}
			else if (info.type == XMMTYPE_FPREG || info.type == XMMTYPE_FPACC)
				MovssStore.RegInd(x, mem);
			else
				xMOVAPS.IndReg(mem, x);
		}
		info.mode &= ~MODE_WRITE;
	}

	// The VU index is compared only for VF and ACC entries; for other types it is ignored.
	int FindXmm(int type, int reg, int vu)
	{
		for (int i = 0; i < RegTableSize; ++i)
		{
			const XMMRegInfo& info = xmmRegTable[i];
			if (info.inuse && info.type == type && info.reg == reg && (!(type == XMMTYPE_VFREG || type == XMMTYPE_ACC) || info.VU == vu))
				return i;
		}
		return -1;
	}

	// Reuses the register of a kind already held: loads it when first read.
	int Reuse(int xmmreg, int mode)
	{
		XMMRegInfo& info = xmmRegTable[xmmreg];
		if ((mode & MODE_READ) && !(info.mode & MODE_READ))
			LoadXmm(xmmreg, info, mode);
		info.mode |= mode & ~MODE_XMMLOW64;
		info.needed = 1;
		info.counter = xmmCounter++;
		return xmmreg;
	}

	// Fills in the table entry and emits nothing. The register must have been freed before, since
	// the old entry is overwritten without a write-back.
	int Claim(int xmmreg, int type, int reg, int mode, int vu)
	{
		XMMRegInfo& info = xmmRegTable[xmmreg];
		info.inuse = 1;
		info.type = static_cast<uint8_t>(type);
		info.reg = static_cast<uint8_t>(reg);
		info.mode = static_cast<uint8_t>(mode & ~MODE_XMMLOW64);
		info.needed = 1;
		info.VU = static_cast<uint8_t>(vu);
		info.counter = xmmCounter++;
		xXmmHoldsFloat[xmmreg] = IsFloatType(type);
		return xmmreg;
	}

	// A VF or ACC register, in the requested register when one is given.
	int AllocVuVector(int xmmreg, int type, int reg, int mode, int vu)
	{
		const int held = FindXmm(type, reg, vu);
		if (held >= 0 && (xmmreg < 0 || xmmreg == held))
			return Reuse(held, mode);

		int copyFrom = -1;
		if (held >= 0)
		{
			mode |= xmmRegTable[held].mode & MODE_WRITE;
			if (xmmRegTable[held].mode & (MODE_READ | MODE_WRITE))
				copyFrom = held;
			xmmRegTable[held].inuse = 0;
		}
		if (xmmreg < 0)
			xmmreg = getFreeXMMreg();
		else
			freeXMMreg(xmmreg); // what the requested register held goes home first
		kvAssertMsg(xmmreg >= 0, L"no XMM register left");
		if (xmmreg < 0)
			return -1;
		Claim(xmmreg, type, reg, mode, vu);
		if (copyFrom >= 0)
		{
			xMOVAPS.RegReg(xRegXmm(xmmreg), xRegXmm(copyFrom));
			xmmRegTable[xmmreg].mode |= MODE_READ;
		}
		else if (mode & MODE_READ)
			LoadXmm(xmmreg, xmmRegTable[xmmreg], mode);
		return xmmreg;
	}

	// Here `lacking` is a set of usage flags, and the register qualifies only if none of them is
	// set for its guest register.
	bool XmmSpillableGpr(const XMMRegInfo& info, uint8_t lacking)
	{
		// GPR numbers run to 33 (HI, LO), as the usage record's.
		const int reg = isMmxGprReg(info.reg) ? info.reg : 0;
		return !info.needed && info.type == XMMTYPE_GPRREG && !(CurrentUsage().regs[reg] & lacking);
	}

	void DeleteXmm(int xmmreg, int flush)
	{
		DeleteCached(xmmRegTable[xmmreg], xmmreg, flush, freeXMMreg, WriteBackXmm,
			[](XMMRegInfo& info) { info.mode &= ~(MODE_WRITE | MODE_VUXY | MODE_VUXYZ); });
	}
} // namespace

void initXMMregs()
{
	std::memset(xmmRegTable, 0, sizeof(xmmRegTable));
	xmmCounter = 0;
	xmmStartIndex = 0;
}

// After the unused registers, the search prefers unneeded general registers with neither live
// flag, then those not flagged for XMM use, then temporaries, and finally the lowest stamp.
// Evicted values are stored through freeXMMreg. If all are needed, it logs an error and returns
// -1.
int getFreeXMMreg()
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		const int reg = (xmmStartIndex + i) % RegTableSize;
		if (!xmmRegTable[reg].inuse)
		{
			xmmStartIndex = (reg + 1) % RegTableSize;
			return reg;
		}
	}
	for (int i = 0; i < RegTableSize; ++i)
		if (XmmSpillableGpr(xmmRegTable[i], EEINST_LIVE0 | EEINST_LIVE2))
		{
			freeXMMreg(i);
			return i;
		}
	for (int i = 0; i < RegTableSize; ++i)
		if (XmmSpillableGpr(xmmRegTable[i], EEINST_XMM))
		{
			freeXMMreg(i);
			return i;
		}
	for (int i = 0; i < RegTableSize; ++i)
		if (!xmmRegTable[i].needed && xmmRegTable[i].type == XMMTYPE_TEMP)
		{
			freeXMMreg(i);
			return i;
		}
	int oldest = -1;
	for (int i = 0; i < RegTableSize; ++i)
		if (!xmmRegTable[i].needed && (oldest < 0 || xmmRegTable[i].counter < xmmRegTable[oldest].counter))
			oldest = i;
	if (oldest >= 0)
	{
		freeXMMreg(oldest);
		return oldest;
	}
	Console.Error("*KOLVO*: XMM Reg Allocation Error in getFreeXMMreg()!");
	return -1;
}

// Inspects the table without evicting. As only unused registers and some general ones count,
// getFreeXMMreg may still succeed after a false.
bool hasFreeXMMreg()
{
	for (const XMMRegInfo& info : xmmRegTable)
		if (!info.inuse)
			return true;
	for (const XMMRegInfo& info : xmmRegTable)
		if (XmmSpillableGpr(info, EEINST_LIVE0 | EEINST_LIVE2))
			return true;
	for (const XMMRegInfo& info : xmmRegTable)
		if (XmmSpillableGpr(info, EEINST_USED))
			return true;
	return false;
}

int allocTempXMMreg(bool isFloat, int xmmreg)
{
	if (xmmreg >= 0)
		freeXMMreg(xmmreg);
	else
		xmmreg = getFreeXMMreg();
	if (xmmreg < 0)
		return -1;
	Claim(xmmreg, XMMTYPE_TEMP, 0, 0, 0);
	// Claim has just set this to false for a temporary, so the caller's choice must be applied
	// afterwards.
	xXmmHoldsFloat[xmmreg] = isFloat;
	return xmmreg;
}

int allocVFtoXMMreg(int xmmreg, int vfreg, int mode, int vu)
{
	return AllocVuVector(xmmreg, XMMTYPE_VFREG, vfreg, mode, vu);
}

int allocACCtoXMMreg(int xmmreg, int mode, int vu)
{
	return AllocVuVector(xmmreg, XMMTYPE_ACC, 0, mode, vu);
}

int allocFPtoXMMreg(int xmmreg, int fpreg, int mode)
{
	const int held = FindXmm(XMMTYPE_FPREG, fpreg, 0);
	if (held >= 0)
		return Reuse(held, mode);
	if (xmmreg < 0)
		xmmreg = getFreeXMMreg();
	if (xmmreg < 0)
		return -1;
	Claim(xmmreg, XMMTYPE_FPREG, fpreg, mode, 0);
	if (mode & MODE_READ)
		LoadXmm(xmmreg, xmmRegTable[xmmreg], mode);
	return xmmreg;
}

int allocFPACCtoXMMreg(int mode)
{
	const int held = FindXmm(XMMTYPE_FPACC, 0, 0);
	if (held >= 0)
		return Reuse(held, mode);
	const int xmmreg = getFreeXMMreg();
	if (xmmreg < 0)
		return -1;
	Claim(xmmreg, XMMTYPE_FPACC, 0, mode, 0);
	if (mode & MODE_READ)
		LoadXmm(xmmreg, xmmRegTable[xmmreg], mode);
	return xmmreg;
}

// Caches a full 128-bit general register, gathering its value from a pending constant, an MMX
// register or memory. When the caller will write it, the constant is forgotten, because the
// register then holds the only current value.
int allocGPRtoXMMreg(int gpr, int mode)
{
	const int held = FindXmm(XMMTYPE_GPRREG, gpr, 0);
	if (held >= 0)
	{
		// The load inside Reuse reads memory, so a constant not yet stored has to go there first.
		if ((mode & MODE_READ) && !(xmmRegTable[held].mode & MODE_READ))
			flushConstReg(gpr);
		Reuse(held, mode);
		if (mode & MODE_WRITE)
			ForgetConst(gpr);
		return held;
	}

	// The constant supplies only the low 64 bits. Storing it lets one 128-bit load pick up both
	// halves.
	flushConstReg(gpr);
	const int xmmreg = getFreeXMMreg();
	if (xmmreg < 0)
		return -1;
	Claim(xmmreg, XMMTYPE_GPRREG, gpr, mode, 0);
	const xRegXmm x(xmmreg);
	const xMem slot = xMem::FromPointer(GprSlot(gpr));

	const int mmxreg = checkMMXreg(MMX_GPR + gpr, 0);
	if (gpr == 0)
	{
		if (mode & MODE_READ)
			xXORPS.RegReg(x, x);
	}
	else if (mmxreg >= 0)
	{
		// Low half from the MMX register, high half from memory.
		setMmxUsed();
		// MOVQ2DQ puts the MMX value in the low half, PUNPCKLQDQ copies it into the high half, and
		// PUNPCKHQDQ moves that copy down while taking the high half from memory. The result is
		// the MMX value below and memory's upper 64 bits above.
		Movq2dq.RegReg(x, xRegMmx(mmxreg));
		xPUNPCKLQDQ.RegReg(x, x);
		xPUNPCKHQDQ.RegInd(x, slot);
		MMXRegInfo& m = mmxRegTable[mmxreg];
		// A dirty MMX value is stored now if the caller only reads, which leaves the XMM register
		// clean. If the caller writes, the store is left to the XMM register, whose dirty flag
		// covers it.
		if ((m.mode & MODE_WRITE) && !(mode & MODE_WRITE))
			WriteBackMmx(mmxreg);
		else if (m.mode & MODE_WRITE)
			xmmRegTable[xmmreg].mode |= MODE_WRITE;
		m.inuse = 0;
		xmmRegTable[xmmreg].mode |= MODE_READ;
	}
	else if (mode & MODE_READ)
		xMOVAPS.RegInd(x, slot);

	if (mode & MODE_WRITE)
		ForgetConst(gpr);
	return xmmreg;
}

// Looks up a cached value and never allocates. The register number is ignored for the two
// accumulator types, and a hit is marked needed even with mode 0.
int checkXMMreg(int type, int reg, int mode)
{
	for (int i = 0; i < RegTableSize; ++i)
	{
		const XMMRegInfo& info = xmmRegTable[i];
		if (info.inuse && info.type == type && (type == XMMTYPE_ACC || type == XMMTYPE_FPACC || info.reg == reg))
			return Reuse(i, mode);
	}
	return -1;
}

namespace
{
	// Protects a value from eviction if it is already cached; does nothing otherwise.
	void AddNeeded(int type, int reg, int vu)
	{
		const int i = FindXmm(type, reg, vu);
		if (i >= 0)
		{
			xmmRegTable[i].counter = xmmCounter++;
			xmmRegTable[i].needed = 1;
		}
	}
} // namespace

void addNeededVFtoXMMreg(int vfreg) { AddNeeded(XMMTYPE_VFREG, vfreg, 0); }
void addNeededACCtoXMMreg() { AddNeeded(XMMTYPE_ACC, 0, 0); }
void addNeededGPRtoXMMreg(int gpr) { AddNeeded(XMMTYPE_GPRREG, gpr, 0); }
void addNeededFPtoXMMreg(int fpreg) { AddNeeded(XMMTYPE_FPREG, fpreg, 0); }
void addNeededFPACCtoXMMreg() { AddNeeded(XMMTYPE_FPACC, 0, 0); }

void clearNeededXMMregs()
{
	ClearNeeded(xmmRegTable);
}

void deleteVFtoXMMreg(int vfreg, int flush)
{
	const int i = FindXmm(XMMTYPE_VFREG, vfreg, 0);
	if (i >= 0)
		DeleteXmm(i, flush);
}

void deleteGPRtoXMMreg(int gpr, int flush)
{
	const int i = FindXmm(XMMTYPE_GPRREG, gpr, 0);
	if (i >= 0)
		DeleteXmm(i, flush);
}

void deleteXMMforFP(int fpreg, int flush)
{
	const int i = FindXmm(XMMTYPE_FPREG, fpreg, 0);
	if (i >= 0)
		DeleteXmm(i, flush);
}

void freeXMMreg(int xmmreg)
{
	if (xmmreg < 0 || xmmreg >= RegTableSize)
		return;
	WriteBackXmm(xmmreg);
	// The component flags are cleared along with the dirty flag so that a released entry does not
	// carry a narrowed store.
	xmmRegTable[xmmreg].mode &= ~(MODE_WRITE | MODE_VUXY | MODE_VUXYZ);
	xmmRegTable[xmmreg].inuse = 0;
}

void freeXMMregs()
{
	for (int i = 0; i < RegTableSize; ++i)
		freeXMMreg(i);
}

void flushXMMregs()
{
	FlushAll(xmmRegTable, WriteBackXmm);
}

int countDirtyXMMregs()
{
	return CountDirty(xmmRegTable);
}

// Stores the low word and, four bytes above it, its sign. With a spare register the unshifted
// value is copied there and the table entry moves with it, so afterwards the value is cached under
// a different index and xmmreg is free. Callers must not go on using the old index for it.
void signExtendXMMtoMem(const xMem& lowWord, int xmmreg)
{
	xMem high(lowWord);
	high.AddDisplacement(4);
	const int t = UnusedXmm(xmmreg);
	if (t >= 0)
	{
		xMOVAPS.RegReg(xRegXmm(t), xRegXmm(xmmreg));
		xPSRA.D.XmmImm(xRegXmm(xmmreg), 31);
		MovdFromXmm.RegInd(xRegXmm(t), lowWord);
		MovdFromXmm.RegInd(xRegXmm(xmmreg), high);
		xmmRegTable[t] = xmmRegTable[xmmreg];
		xXmmHoldsFloat[t] = xXmmHoldsFloat[xmmreg];
		xmmRegTable[xmmreg].inuse = 0;
	}
	else
	{
		MovdFromXmm.RegInd(xRegXmm(xmmreg), lowWord);
		MovdFromXmm.RegInd(xRegXmm(xmmreg), high);
		// Without a spare register the low word is stored twice and the upper one is shifted in
		// memory, which leaves the cached value intact.
		xSAR.IndImm(xMem32(high), 31);
	}
}

// Allocates only if the current instruction's usage flags call for XMM; otherwise it uses a copy
// that is already cached, or returns -1.
int allocCheckGPRXmm(int gpr, int mode)
{
	if (CurrentUsage().regs[gpr & 31] & EEINST_XMM)
		return allocGPRtoXMMreg(gpr, mode);
	return checkXMMreg(XMMTYPE_GPRREG, gpr, mode);
}

int allocCheckFPUXmm(int fpreg)
{
	if (CurrentUsage().fpuregs[fpreg & 31] & EEINST_XMM)
		return allocFPtoXMMreg(-1, fpreg, MODE_WRITE);
	return checkXMMreg(XMMTYPE_FPREG, fpreg, MODE_WRITE);
}

// ======================================================================================
//  Constants and helpers
// ======================================================================================

void flushConstReg(int gpr)
{
	// Skips registers that are not constant and those whose value is already in memory. HI and LO
	// fall outside the range because they have no bit in the masks.
	if (gpr < 0 || gpr >= 32 || !(eeConstKnownMask >> gpr & 1) || (eeConstWrittenMask >> gpr & 1))
		return;
	if (gpr == 0 && DevConsoleEnabled)
		DevConsole.Warning("Flushing r0!");
	xMovIndImm(At(&cpuRegs.GPR[gpr].UL[0]), static_cast<int32_t>(eeConstValues[gpr].UL[0]));
	xMovIndImm(At(&cpuRegs.GPR[gpr].UL[1]), static_cast<int32_t>(eeConstValues[gpr].UL[1]));
	// The register stays a known constant; only the duty to store it is gone.
	eeConstWrittenMask |= 1u << gpr;
}

// Stores all pending constants, sharing EAX between equal words so that fewer immediates are
// emitted. EAX is overwritten. For example, 0xFFFFFFFF00000000 has its low word stored in the zero
// pass and its high word in the all-ones pass, after a single NOT of EAX.
void flushConstRegs()
{
	uint32_t pending = eeConstKnownMask & ~eeConstWrittenMask & ~1u;
	if (!pending)
		return;
	uint8_t doneWords[32] = {}; // bit 0 low word, bit 1 high word

	// A register leaves the pending set only once both of its words are stored, so one with a
	// single special word is finished by a later pass.
	auto markWritten = [&](int gpr) {
		if (doneWords[gpr] == 3)
		{
			eeConstWrittenMask |= 1u << gpr;
			pending &= ~(1u << gpr);
		}
	};

	// Pass 1: zero words through EAX.
	int zeroStores = 0;
	for (int gpr = 1; gpr < 32; ++gpr)
		for (int w = 0; w < 2 && (pending >> gpr & 1); ++w)
			if (eeConstValues[gpr].UL[w] == 0)
			{
				if (zeroStores++ == 0)
					xXOR.RegReg(EAX, EAX);
				xMovIndReg(At(&cpuRegs.GPR[gpr].UL[w]), EAX);
				doneWords[gpr] |= 1 << w;
				markWritten(gpr);
			}

	// Pass 2: all-ones words through EAX, unless only one would be stored.
	uint8_t* const passStart = xWritePtr;
	// Snapshot of the bookkeeping, so that the second pass can be undone together with the code it
	// emitted.
	uint8_t savedDone[32];
	std::memcpy(savedDone, doneWords, sizeof(savedDone));
	const uint32_t savedPending = pending, savedWritten = eeConstWrittenMask;
	int onesStores = 0;
	for (int gpr = 1; gpr < 32; ++gpr)
		for (int w = 0; w < 2 && (pending >> gpr & 1); ++w)
			if (!(doneWords[gpr] >> w & 1) && eeConstValues[gpr].UL[w] == 0xFFFFFFFFu)
			{
				if (onesStores++ == 0)
				{
					// NOT gives all ones only if EAX is zero. The first pass leaves it so if it
					// stored anything; otherwise it is cleared here.
					if (zeroStores == 0)
						xXOR.RegReg(EAX, EAX);
					xNOT.Reg(EAX);
				}
				xMovIndReg(At(&cpuRegs.GPR[gpr].UL[w]), EAX);
				doneWords[gpr] |= 1 << w;
				markWritten(gpr);
			}
	// A lone all-ones word does not justify setting up EAX. With only 0x12345678FFFFFFFF pending,
	// one store is emitted, then the emit pointer and bookkeeping are rewound and the third pass
	// stores both words as immediates.
	if (onesStores == 1 && zeroStores == 0)
	{
		xWritePtr = passStart;
		std::memcpy(doneWords, savedDone, sizeof(doneWords));
		pending = savedPending;
		eeConstWrittenMask = savedWritten;
	}

	// Pass 3: every other word as an immediate.
	for (int gpr = 1; gpr < 32 && pending; ++gpr)
	{
		if (!(pending >> gpr & 1))
			continue;
		for (int w = 0; w < 2; ++w)
			if (!(doneWords[gpr] >> w & 1))
			{
				xMovIndImm(At(&cpuRegs.GPR[gpr].UL[w]), static_cast<int32_t>(eeConstValues[gpr].UL[w]));
				doneWords[gpr] |= 1 << w;
			}
		markWritten(gpr);
	}
}

namespace
{
	// Maps the operation number to the x86 ALU operation number. NOR is emitted as a plain OR, so
	// the inversion is up to the caller.
	int AluOf(int op)
	{
		static const int ops[] = {4, 1, 6, 1}; // AND, OR, XOR, OR (NOR)
		return ops[op & 3];
	}
} // namespace

void logicalOpIndReg(const xMem& mem, int op)
{
	xAluIndReg(AluOf(op), mem, ECX);
}

void logicalOpRegInd(const xMem& mem, int op)
{
	xAluRegInd(AluOf(op), ECX, mem);
}

void logicalOpIndImm(const xMem& mem, int32_t imm, int op)
{
	xAluIndImm(AluOf(op), xMem32(mem), imm);
}

void logicalOpRegImm(int32_t imm, int op)
{
	xAluRegImm(AluOf(op), EAX, imm);
}

// Stores all ones if the sign flag is set, else 0. LAHF places that flag in bit 15 of AX, the
// shift by 15 spreads it over AX, and CWDE widens it to EAX: an AH of 0x80 becomes 0xFFFF and then
// 0xFFFFFFFF. The flags must still be those of the tested operation, and EAX is lost.
void storeSignFlagToMem(const xMem& mem)
{
	xWrite8(0x9F); // LAHF
	xSAR.RegImm(AX, 15);
	xWrite8(0x98); // CWDE
	xMovIndReg(mem, EAX);
}

// Searches the three write slots of each record and returns the 1-based position of the first
// match, so a match in record[0] gives 1 and 0 means none was found.
int nextRegUse(const RecRegUsage* record, int count, int type, int reg)
{
	for (int i = 0; i < count; ++i)
		for (int w = 0; w < 3; ++w)
			if (record[i].writeType[w] == type && record[i].writeReg[w] == reg)
				return i + 1;
	return 0;
}

void RecRegUsage::Reset()
{
	// The whole record is cleared first because the live flags set next would otherwise be wiped.
	// General registers start with both live flags, FPU registers and the accumulator with one.
	std::memset(this, 0, sizeof(*this));
	std::memset(regs, EEINST_LIVE0 | EEINST_LIVE2, sizeof(regs));
	std::memset(fpuregs, EEINST_LIVE0, sizeof(fpuregs));
	fpuacc = EEINST_LIVE0;
}

// Puts the register into the first empty slot, where type 0 marks a slot as empty. There is room
// for four reads and three writes; once the slots are full, the call changes nothing.
void RecRegUsage::AddXmmGpr(RecRegUsage& record, int gpr, bool isWrite)
{
	uint8_t* types = isWrite ? record.writeType : record.readType;
	uint8_t* regs = isWrite ? record.writeReg : record.readReg;
	const int n = isWrite ? 3 : 4;
	for (int i = 0; i < n; ++i)
		if (types[i] == 0)
		{
			types[i] = XMMTYPE_GPRREG;
			regs[i] = static_cast<uint8_t>(gpr);
			return;
		}
}
