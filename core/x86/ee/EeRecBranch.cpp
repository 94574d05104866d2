/*
 * Translates the EE's conditional branches into a host test followed by two complete block exits.
 * The test falls through to the first successor and leaves its jumps to the second in the pending
 * jump slots. The compile state is saved after the test and restored before the second successor,
 * because both paths start from the same registers and constants at run time. When constants
 * already settle the outcome, only one path is emitted.
 */
#include "x86/ee/EeRecBranch.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"

namespace
{
	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }

	uint32_t Target()
	{
		// eeRecPc is already past the branch, so it is the delay slot's address: offset 0xFFFE
		// (-2) leads to the word before the branch. Translating the delay slot replaces
		// cpuRegs.code, so the target must be taken before that.
		return eeRecPc + (uint32_t(int32_t(int16_t(cpuRegs.code & 0xFFFF))) << 2);
	}

	// The test's jumps to the second successor.
	void PendingJump(int slot, int cc)
	{
		xSetPendingJump(slot, xJccRel32(cc, 0));
	}

	void PatchPendingJumps()
	{
		for (int slot = 0; slot < xPendingJumpSlotCount; ++slot)
			xPatchPendingJump(slot);
	}

	// The test jumps to the second successor when the branch is not taken.
	void OrdinarySuccessors(uint32_t target)
	{
		recSaveBranchState();
		recCompileNextInstruction(true);
		recBranchToConst(target);
		// Translating the slot moved eeRecPc past it, and recLoadBranchState does not restore the
		// pc, so it is stepped back by hand for the second copy.
		eeRecPc -= 4;
		PatchPendingJumps();
		recLoadBranchState();
		recCompileNotTakenSlot(); // the same delay slot again
		recBranchToConst(eeRecPc);
	}

	// The second successor (not taken) skips the delay slot.
	void LikelySuccessors(uint32_t target)
	{
		recSaveBranchState();
		recCompileNextInstruction(true);
		recBranchToConst(target);
		PatchPendingJumps();
		recLoadBranchState();
		// eeRecPc is already past the skipped slot here, so it needs no adjustment.
		recBranchToConst(eeRecPc);
	}

	// BNEL: the test jumps to the second successor when the branch is taken.
	void SwappedLikelySuccessors(uint32_t target)
	{
		recSaveBranchState();
		// The slot has not been translated yet, so eeRecPc still points at it and the fall-through
		// address is one word further.
		recBranchToConst(eeRecPc + 4);
		PatchPendingJumps();
		recLoadBranchState();
		recCompileNextInstruction(true);
		recBranchToConst(target);
	}

	// Handles a branch decided at translation time: no test, no saved state and a single exit. An
	// untaken likely branch drops its delay slot altogether.
	void KnownOutcome(bool taken, bool likely, uint32_t target)
	{
		if (taken)
		{
			recCompileNextInstruction(true);
			recBranchToConst(target);
		}
		else if (!likely)
		{
			recCompileNotTakenSlot();
			recBranchToConst(eeRecPc);
		}
		else
			recBranchToConst(eeRecPc + 4);
	}

	// ---- BEQ, BNE, BEQL, BNEL through the four-variant template ----
	template <bool Equal, bool Likely>
	void EqualityFold()
	{
		const bool same = recConst(Rs()) == recConst(Rt());
		KnownOutcome(same == Equal, Likely, Target());
	}

	template <bool Equal, bool Likely, int Mode>
	void EqualityEmit(uint32_t)
	{
		const uint32_t target = Target();
		// The first successor is the taken path, except for BNEL: its test falls through on
		// equality, which means not taken, so the paths change places.
		if (Equal)
		{
			recEmitEqualityTest(Mode, 0);
			if (Likely)
				LikelySuccessors(target);
			else
				OrdinarySuccessors(target);
		}
		else if (!Likely)
		{
			recEmitEqualityTest(Mode, 1);
			OrdinarySuccessors(target);
		}
		else
		{
			recEmitEqualityTest(Mode, 0);
			SwappedLikelySuccessors(target);
		}
	}

	template <bool Equal, bool Likely>
	void EqualityBranch()
	{
		// A register always equals itself, so BEQ r0, r0, the usual unconditional branch, needs no
		// comparison.
		if (!Likely && Rs() == Rt())
		{
			KnownOutcome(Equal, false, Target());
			return;
		}
		recCompileRegOp(EqualityFold<Equal, Likely>, EqualityEmit<Equal, Likely, 1>, EqualityEmit<Equal, Likely, 2>,
			EqualityEmit<Equal, Likely, 0>, RECOP_READS_RS | RECOP_READS_RT);
	}

	// ---- BLEZ, BGTZ and their likely forms ----
	void ZeroCompareBranch(bool greaterThanZero, bool likely)
	{
		const int rs = Rs();
		const uint32_t target = Target();
		recFlushCachedRegs();
		if (recIsConst(rs))
		{
			const int64_t value = int64_t(recConst(rs));
			KnownOutcome(greaterThanZero ? value > 0 : value <= 0, likely, target);
			return;
		}
		// recFlushCachedRegs passes over registers that are used later, so rs may still be cached,
		// while the comparisons below read it from memory.
		recDeleteGpr(rs, true);
		xCmpIndImm(recGprHi(rs), 0);
		{
			// The high word alone decides when it is not 0.
			xFwdJump taken(1, greaterThanZero ? Cond_G : Cond_L);
			PendingJump(0, greaterThanZero ? Cond_L : Cond_G);
			xCmpIndImm(recGprLo(rs), 0);
			// With a high word of 0 the value cannot be negative, so the low word only has to be
			// tested for zero. 0x0000000080000000 is positive and takes BGTZ, although its low
			// word alone would look negative.
			PendingJump(1, greaterThanZero ? Cond_E : Cond_NE);
			taken.SetTarget(1);
		}
		if (likely)
			LikelySuccessors(target);
		else
			OrdinarySuccessors(target);
	}

	// ---- BLTZ, BGEZ and their likely and linking forms ----
	void SignBranch(bool negative, bool likely, bool link)
	{
		const int rs = Rs();
		const uint32_t target = Target();
		// The outcome comes from rs before the link is written, also when rs is r31.
		const bool known = recIsConst(rs);
		const bool taken = known && ((int64_t(recConst(rs)) < 0) == negative);
		// The old constant of r31 must go, or the delay slot could be folded with it and a later
		// flush could store it over the link. known and taken were worked out from it above.
		if (link)
			recClearConstBit(31);
		recFlushCachedRegs();
		const bool oldLinkDecides = link && rs == 31 && !known;
		if (link)
		{
			deleteGPRtoXMMreg(31, 2);
			deleteMMXreg(MMX_GPR + 31, 2);
			// The link store below sets this word to 0, so a test made after it would never see a
			// negative r31.
			if (oldLinkDecides)
				xMovRegInd(EAX, recGprHi(31));
			// The link is the address after the delay slot: a branch at 0x100000 has eeRecPc at
			// 0x100004 and links 0x100008. It is stored ahead of the test, so r31 changes whether
			// or not the branch is taken.
			xMovIndImm(recGprLo(31), int32_t(eeRecPc + 4));
			xMovIndImm(recGprHi(31), 0);
		}
		if (known)
		{
			KnownOutcome(taken, likely, target);
			return;
		}
		if (oldLinkDecides)
		{
			xCmpRegImm(EAX, 0);
			PendingJump(0, negative ? Cond_GE : Cond_L);
		}
		else
			recEmitSignTest(negative);
		if (likely)
			LikelySuccessors(target);
		else
			OrdinarySuccessors(target);
	}
} // namespace

// mode 1 takes rs as a constant, mode 2 takes rt, and 0 compares two registers in memory. Form 0
// falls through when all 64 bits match and jumps otherwise; form 1 falls through when they differ
// and jumps on equality.
void recEmitEqualityTest(int mode, int form)
{
	recFlushCachedRegs();
	const int rs = Rs(), rt = Rt();
	// One comparison of a word of rs with the same word of rt.
	auto compare = [&](bool high) {
		const xMem32 rsWord = high ? recGprHi(rs) : recGprLo(rs);
		const xMem32 rtWord = high ? recGprHi(rt) : recGprLo(rt);
		if (mode == 1)
			xCmpIndImm(rtWord, int32_t(high ? recConstHi(rs) : recConstLo(rs)));
		else if (mode == 2)
			xCmpIndImm(rsWord, int32_t(high ? recConstHi(rt) : recConstLo(rt)));
		else
		{
			xMovRegInd(EAX, rsWord);
			xCmpRegInd(EAX, rtWord);
		}
	};
	compare(false);
	if (form == 0)
	{
		PendingJump(0, Cond_NE);
		compare(true);
		PendingJump(1, Cond_NE);
		return;
	}
	// Differing low words settle the matter, so the high comparison is skipped. With equal low
	// words, as in 0x100000005 and 5, the high words decide.
	xFwdJump differ(1, Cond_NE);
	compare(true);
	PendingJump(0, Cond_E);
	differ.SetTarget(1);
}

void recEmitSignTest(bool takenWhenNegative)
{
	const int rs = Rs();
	// The flush before this test can leave rs in an XMM register if it is used later; its sign is
	// then read there.
	for (int i = 0; i < RegTableSize; ++i)
	{
		const XMMRegInfo& x = xmmRegTable[i];
		if (x.inuse && x.type == XMMTYPE_GPRREG && x.reg == rs)
		{
			// MOVMSKPS EAX, xmm; TEST AL, 2: bit 1 is the sign of bits 32-63.
			xWrite8(0x0F);
			xWrite8(0x50);
			xWriteModRm(3, EAX.Id, i);
			xWrite8(0xA8);
			xWrite8(0x02);
			// TEST sets the zero flag when the sign bit is clear, so Cond_E leaves for the second
			// successor on a non-negative value.
			PendingJump(0, takenWhenNegative ? Cond_E : Cond_NE);
			return;
		}
	}
	xCmpIndImm(recGprHi(rs), 0);
	PendingJump(0, takenWhenNegative ? Cond_GE : Cond_L);
}

void recBEQ() { EqualityBranch<true, false>(); }
void recBNE() { EqualityBranch<false, false>(); }
void recBEQL() { EqualityBranch<true, true>(); }
void recBNEL() { EqualityBranch<false, true>(); }
void recBLEZ() { ZeroCompareBranch(false, false); }
void recBGTZ() { ZeroCompareBranch(true, false); }
void recBLEZL() { ZeroCompareBranch(false, true); }
void recBGTZL() { ZeroCompareBranch(true, true); }
void recBLTZ() { SignBranch(true, false, false); }
void recBGEZ() { SignBranch(false, false, false); }
void recBLTZL() { SignBranch(true, true, false); }
void recBGEZL() { SignBranch(false, true, false); }
void recBLTZAL() { SignBranch(true, false, true); }
void recBGEZAL() { SignBranch(false, false, true); }
void recBLTZALL() { SignBranch(true, true, true); }
void recBGEZALL() { SignBranch(false, true, true); }

void recInstallBranchTranslations()
{
	// An opcode without a translation runs its interpreter routine instead, followed by a check
	// for a changed pc.
	recTranslate({
		{EeOp::BEQ, recBEQ},
		{EeOp::BNE, recBNE},
		{EeOp::BLEZ, recBLEZ},
		{EeOp::BGTZ, recBGTZ},
		{EeOp::BEQL, recBEQL},
		{EeOp::BNEL, recBNEL},
		{EeOp::BLEZL, recBLEZL},
		{EeOp::BGTZL, recBGTZL},
		{EeOp::BLTZ, recBLTZ},
		{EeOp::BGEZ, recBGEZ},
		{EeOp::BLTZL, recBLTZL},
		{EeOp::BGEZL, recBGEZL},
		{EeOp::BLTZAL, recBLTZAL},
		{EeOp::BGEZAL, recBGEZAL},
		{EeOp::BLTZALL, recBLTZALL},
		{EeOp::BGEZALL, recBGEZALL},
	});
}
