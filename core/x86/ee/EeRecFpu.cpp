/*
 * Emits the x86 pieces that the EE FPU translations are built from, and routes each instruction in
 * its table to an emitter. Installation gives every table row the same entry function; at compile
 * time that function finds the row again and hands the chosen emitter and its operand flags to
 * recFpuOp. The helpers write machine code at xWritePtr, so the order in which they are called is
 * the order in which the instructions execute. They share the list of borrowed registers with its
 * spill slots, and the MXCSR words that generated code loads by address.
 */
#include "x86/ee/EeRecFpu.h"
#include "x86/ee/EeRecFpuFull.h"

#include "x86/FloatClampBounds.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/FPU.h"
#include "ee/R5900.h"
#include "settings/Config.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "x86emitter/Mxcsr.h"

// Lane 0 alone carries the mask: the upper lanes are all ones, so an ANDPS leaves them unchanged.
alignas(16) const uint32_t fpuAbsMask[4] = {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
alignas(16) const uint32_t fpuSignMask[4] = {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// MOVAPS faults on a misaligned address, hence the 16-byte alignment.
alignas(16) uint8_t fpuSpillSlot[FpuSpillSlots][16];
uint32_t fpuMxcsrNearest;
uint32_t fpuMxcsrNegDiv;

namespace
{
	const xMem128 Vec(const void* p) { return xMem128::FromPointer(p); }

	bool Overflow() { return EmuConfig.Cpu.Recompiler.fpuOverflow; }

	// The registers borrowed now, one per spill slot (-1: the slot is free).
	int borrowedReg[FpuSpillSlots] = {-1, -1, -1, -1};

	bool Borrowed(int reg)
	{
		for (int r : borrowedReg)
			if (r == reg)
				return true;
		return false;
	}

	// Callers pass -1 for an operand that is not cached; it matches no register, since the search
	// starts at 0.
	bool Kept(int reg, std::initializer_list<int> keep)
	{
		for (int k : keep)
			if (k == reg)
				return true;
		return false;
	}
} // namespace

xMem32 fpuRegMem(int fpreg)
{
	return xMem32::FromPointer(&fpuRegs.fpr[fpreg]);
}

xMem32 fpuFcr31Mem()
{
	return xMem32::FromPointer(&fpuRegs.fprc[31]);
}

// --------------------------------------------------------------------------------------
//  Temporaries
// --------------------------------------------------------------------------------------
FpuTempXmm::FpuTempXmm(const char* failure, std::initializer_list<int> keep)
{
	m_reg = allocTempXMMreg(true, -1);
	if (m_reg >= 0)
		return;
	if (failure)
		Console.Error(wxString::FromUTF8(failure));
	kvAssertDebug(false, L"no temporary XMM register: one is borrowed");
	m_slot = 0;
	// Stops at the last slot even when that one is taken, which is the case the assertion below
	// catches.
	while (m_slot < FpuSpillSlots - 1 && borrowedReg[m_slot] >= 0)
		++m_slot;
	kvAssertMsg(borrowedReg[m_slot] < 0, L"more XMM temporaries borrowed at once than there are spill slots");
	// xmm0 first, xmm1 when xmm0 is an operand, and so on.
	m_reg = 0;
	// With keep = {0, 2} and xmm1 already borrowed by an outer temporary, this picks xmm3.
	while (m_reg < RegTableSize - 1 && (Kept(m_reg, keep) || Borrowed(m_reg)))
		++m_reg;
	borrowedReg[m_slot] = m_reg;
	// Saves all 128 bits, as the register may hold a guest value wider than a float.
	xMOVAPS.IndReg(Vec(fpuSpillSlot[m_slot]), xRegXmm(m_reg));
}

void FpuTempXmm::Release()
{
	// The destructor calls this too. A second restore would overwrite whatever later code had put
	// in the register, so a repeated call emits nothing.
	if (m_released)
		return;
	m_released = true;
	// A borrowed register was not handed out by the allocator, so it gets its value back and is
	// not freed there.
	if (m_slot >= 0)
	{
		xMOVAPS.RegInd(xRegXmm(m_reg), Vec(fpuSpillSlot[m_slot]));
		borrowedReg[m_slot] = -1;
		return;
	}
	freeXMMreg(m_reg);
}

// --------------------------------------------------------------------------------------
//  Clamps
// --------------------------------------------------------------------------------------
void fpuClamp(int reg)
{
	if (!Overflow())
		return;
	// The order matters: MINSS yields its memory operand when the register holds a NaN, giving
	// +max, which MAXSS then keeps. With MAXSS first, a NaN would end as min.
	xMINSS.RegInd(xRegXmm(reg), Vec(maxFloatVec));
	xMAXSS.RegInd(xRegXmm(reg), Vec(minFloatVec));
}

void fpuFloat2(int reg)
{
	// Keeping reg out of the choice stops a borrowed temporary from being the register under
	// clamp. No setting is tested here; callers decide whether to clamp.
	FpuTempXmm t("fpuFloat2() allocation error", {reg});
	const xRegXmm x(reg), sign = t.xmm();
	// The sign must be copied before the clamp loses it. For 0xFFC00000 (-NaN) the copy becomes
	// 0x80000000, MINSS turns x into +max, and the ORPS makes that -max. For ordinary negative
	// values the ORPS changes nothing.
	xMOVSS.RegReg(sign, x);
	xANDPS.RegInd(sign, Vec(fpuSignMask));
	xMINSS.RegInd(x, Vec(maxFloatVec));
	xMAXSS.RegInd(x, Vec(minFloatVec));
	xORPS.RegReg(x, sign);
	t.Release();
}

bool fpuClampsOperands()
{
	return Overflow() && EmuConfig.Cpu.Recompiler.fpuExtraOverflow;
}

void fpuClampOperands(int d, int s)
{
	if (!fpuClampsOperands())
		return;
	// Both registers are changed in place, so neither may be a cached source whose guest value is
	// still needed.
	fpuFloat2(d);
	fpuFloat2(s);
}

// --------------------------------------------------------------------------------------
//  Rounding
// --------------------------------------------------------------------------------------
bool fpuSetTemporaryRounding(bool negDiv)
{
	const uint32_t wanted = negDiv ? 1u << MxcsrValue::RoundModeShift : 0;
	// Decided at translation time. On false nothing has been emitted, and the caller passes that
	// result to fpuRestoreRounding so that it emits no reload either.
	if ((FpuMxcsrSetting & MxcsrValue::RoundModeBits) == wanted)
		return false;
	uint32_t& word = negDiv ? fpuMxcsrNegDiv : fpuMxcsrNearest;
	// Replaces just the rounding field; the other control bits stay as in FpuMxcsrSetting. The
	// word is static because the translated code reads it each time it runs.
	word = (FpuMxcsrSetting & ~MxcsrValue::RoundModeBits) | wanted;
	xWrite8(0x0F); // LDMXCSR m32
	xWrite8(0xAE);
	// The 2 in the ModRM reg field is what selects LDMXCSR within opcode 0F AE.
	xWriteModRmSib(2, xMem32::FromPointer(&word));
	return true;
}

void fpuRestoreRounding(bool loaded)
{
	if (!loaded)
		return;
	xWrite8(0x0F);
	xWrite8(0xAE);
	xWriteModRmSib(2, xMem32::FromPointer(&FpuMxcsrSetting));
}

uint8_t* fpuJump8(int cc)
{
	xWrite8(uint8_t(cc < 0 ? 0xEB : 0x70 + (cc & 15)));
	xWrite8(0);
	return xWritePtr - 1;
}

FpuExponentCases fpuExponentCases(int a, int b)
{
	const xSimdOpcode movdToReg(0x66, 0x7E);
	movdToReg.RegReg(xRegXmm(a), ECX);
	movdToReg.RegReg(xRegXmm(b), EAX);
	// Shifting by 23 leaves the sign above the exponent, and the AND with 0xFF drops it. For a =
	// 8.0 and b = 1.0 the exponents are 130 and 127, so ECX = 3 and the nearA jump is taken.
	xSHR.RegImm(ECX, 23);
	xSHR.RegImm(EAX, 23);
	xAND.RegImm(ECX, 0xFF);
	xAND.RegImm(EAX, 0xFF);
	xSUB.RegReg(ECX, EAX);

	FpuExponentCases cases;
	// Testing 25 first leaves 1 to 24 for the "greater" jump below. ECX still holds the difference
	// at every target, where the caller turns it into a shift count.
	xCmpRegImm(ECX, 25);
	cases.farA = fpuJump8(Cond_GE);
	xCmpRegImm(ECX, 0);
	// Both jumps use the flags of one compare, as a jump does not change them.
	cases.nearA = fpuJump8(Cond_G);
	cases.equal = fpuJump8(Cond_E);
	xCmpRegImm(ECX, -25);
	cases.farB = fpuJump8(Cond_LE);
	return cases;
}

void fpuTestZero(int z, int reg)
{
	// z is cleared before reg is read, so the two must differ. The compare fills lane 0 with ones
	// for +0 and -0 alike, while a NaN compares unequal.
	xXORPS.RegReg(xRegXmm(z), xRegXmm(z));
	xCMPSS.RegRegImm(xRegXmm(z), xRegXmm(reg), 0);
	xSimdOpcode(0x00, 0x50).RegReg(EAX, xRegXmm(z)); // MOVMSKPS
	// Sets ZF for the caller's jump, which MOVMSKPS does not do.
	xAND.RegImm(EAX, 1);
}

void fpuZeroDivisorFlags(int z, int d)
{
	fpuTestZero(z, d);
	uint8_t* const notZero = fpuJump8(Cond_E);
	xOR.IndImm(fpuFcr31Mem(), int32_t(FPU_I_SI));
	uint8_t* const flagged = fpuJump8(Cond_Always);
	xPatchJ8(notZero);
	xOR.IndImm(fpuFcr31Mem(), int32_t(FPU_D_SD));
	xPatchJ8(flagged);
}

// --------------------------------------------------------------------------------------
//  Operand placement
// --------------------------------------------------------------------------------------
int fpuPlaceOperands(FpuOpInfo info, int d, const FpuTempXmm& t)
{
	const int fs = int((cpuRegs.code >> 11) & 31), ft = int((cpuRegs.code >> 16) & 31);
	const xRegXmm dst(d), tmp(t.xmm());
	const bool sIn = info.Has(FpuOpInfo::FsInXmm), tIn = info.Has(FpuOpInfo::FtInXmm);
	if (sIn && !tIn)
	{
		xMOVSS.RegReg(dst, xRegXmm(info.fsReg())); // nothing when d is S
		xMOVSS.RegInd(tmp, fpuRegMem(ft));
		return t.reg();
	}
	if (tIn)
	{
		const int T = info.ftReg();
		int second = T;
		// When d is ft's register, ft has to move to the temporary before fs is written over it;
		// otherwise fs - ft would become fs - fs.
		if (d == T)
		{
			xMOVSS.RegReg(tmp, xRegXmm(T));
			second = t.reg();
		}
		if (sIn)
			xMOVSS.RegReg(dst, xRegXmm(info.fsReg()));
		else
			xMOVSS.RegInd(dst, fpuRegMem(fs));
		// This may be ft's own cached register, so a caller that changes the second operand must
		// copy it first.
		return second;
	}
	xMOVSS.RegInd(tmp, fpuRegMem(ft));
	xMOVSS.RegInd(dst, fpuRegMem(fs));
	return t.reg();
}

// --------------------------------------------------------------------------------------
//  Entries through the driver
// --------------------------------------------------------------------------------------
namespace
{
	struct FpuEntry
	{
		EeOp op;
		uint32_t flags;
		FpuOpEmitter single;
		FpuOpEmitter full; // null: the same in both variants
	};

	const uint32_t FsFtToFd = FPUOP_READS_FS | FPUOP_READS_FT | FPUOP_WRITES_FD;
	const uint32_t FsFtToAcc = FPUOP_READS_FS | FPUOP_READS_FT | FPUOP_WRITES_ACC;
	const uint32_t FsToFd = FPUOP_READS_FS | FPUOP_WRITES_FD;
	const uint32_t AccFsFtToFd = FsFtToFd | FPUOP_READS_ACC;
	const uint32_t AccFsFtToAcc = FsFtToAcc | FPUOP_READS_ACC;

	// Searched by op, so the row order is free. The compares name no destination because their
	// result goes to FCR31.
	const FpuEntry fpuEntries[] = {
		{EeOp::ADD_S, FsFtToFd, recADD_S_xmm, recADD_S_full},
		{EeOp::SUB_S, FsFtToFd, recSUB_S_xmm, recSUB_S_full},
		{EeOp::MUL_S, FsFtToFd, recMUL_S_xmm, recMUL_S_full},
		{EeOp::DIV_S, FsFtToFd, recDIV_S_xmm, recDIV_S_full},
		{EeOp::SQRT_S, FPUOP_READS_FT | FPUOP_WRITES_FD, recSQRT_S_xmm, recSQRT_S_full},
		{EeOp::ABS_S, FsToFd, recABS_S_xmm, recABS_S_full},
		{EeOp::MOV_S, FsToFd, recMOV_S_xmm, nullptr},
		{EeOp::NEG_S, FsToFd, recNEG_S_xmm, recNEG_S_full},
		{EeOp::RSQRT_S, FsFtToFd, recRSQRT_S_xmm, recRSQRT_S_full},
		{EeOp::ADDA_S, FsFtToAcc, recADDA_S_xmm, recADDA_S_full},
		{EeOp::SUBA_S, FsFtToAcc, recSUBA_S_xmm, recSUBA_S_full},
		{EeOp::MULA_S, FsFtToAcc, recMULA_S_xmm, recMULA_S_full},
		{EeOp::MADD_S, AccFsFtToFd, recMADD_S_xmm, recMADD_S_full},
		{EeOp::MSUB_S, AccFsFtToFd, recMSUB_S_xmm, recMSUB_S_full},
		{EeOp::MADDA_S, AccFsFtToAcc, recMADDA_S_xmm, recMADDA_S_full},
		{EeOp::MSUBA_S, AccFsFtToAcc, recMSUBA_S_xmm, recMSUBA_S_full},
		{EeOp::MAX_S, FsFtToFd, recMAX_S_xmm, recMAX_S_full},
		{EeOp::MIN_S, FsFtToFd, recMIN_S_xmm, recMIN_S_full},
		{EeOp::C_EQ, FPUOP_READS_FS | FPUOP_READS_FT, recC_EQ_xmm, recC_EQ_full},
		{EeOp::C_LT, FPUOP_READS_FS | FPUOP_READS_FT, recC_LT_xmm, recC_LT_full},
		{EeOp::C_LE, FPUOP_READS_FS | FPUOP_READS_FT, recC_LE_xmm, recC_LE_full},
		{EeOp::CVT_S, FPUOP_READS_FS | FPUOP_WRITES_FD, recCVT_S_xmm, nullptr},
	};

	// The variant is chosen per instruction, when it is compiled.
	void recFpuEntry()
	{
		const R5900OpcodeRecord& record = r5900OpcodeLookup();
		for (const FpuEntry& e : fpuEntries)
			if (e.op == record.op)
			{
				// A row without a full emitter falls back to the single one even in full mode.
				const bool full = EmuConfig.Cpu.Recompiler.fpuFullMode && e.full;
				recFpuOp(full ? e.full : e.single, e.flags);
				return;
			}
	}
} // namespace

void recInstallFpuTranslations()
{
	// C_F and CVT_W have no row here; recInstallFpuCompareTranslations registers them directly,
	// without recFpuEntry.
	for (const FpuEntry& e : fpuEntries)
		recTranslate(e.op, recFpuEntry);
}
