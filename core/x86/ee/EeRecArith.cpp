// Register-register arithmetic, logic and set-less-than. Each instruction
// hands a fold and three emitting generators to recCompileRegOp; the
// generators work on the register file with EAX and EDX. ADD, SUB, DADD and
// DSUB share the generators of their unsigned twins: the recompiler raises
// no overflow exception.

#include "x86/ee/EeRecArith.h"

#include "ee/R5900Fields.h"
#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

#include <functional>

namespace
{
	using EeField::Sext32;

	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }
	int Rd() { return int(EeField::Rd()); }

	const uint32_t RegOpFlags = RECOP_WRITES_RD | RECOP_READS_RS | RECOP_READS_RT;

	// MOV [dest.lo], EAX; MOV [dest.hi], EDX.
	void StorePair(int dest)
	{
		xMovIndReg(recGprLo(dest), EAX);
		xMovIndReg(recGprHi(dest), EDX);
	}

	void StoreZero(int dest)
	{
		xMovIndImm(recGprLo(dest), 0);
		xMovIndImm(recGprHi(dest), 0);
	}

	// ---- 32-bit add ----
	void Add32Fold() { recConst(Rd()) = Sext32(recConstLo(Rs()) + recConstLo(Rt())); }

	// Addition commutes, so either known operand serves as the constant and the other register is
	// read.
	void Add32RsKnown(uint32_t) { recEmitAdd32Const(Rd(), Rt(), recConstLo(Rs())); }
	void Add32RtKnown(uint32_t) { recEmitAdd32Const(Rd(), Rs(), recConstLo(Rt())); }

	void Add32General(uint32_t)
	{
		const int rs = Rs(), rt = Rt();
		xMovRegInd(EAX, recGprLo(rs));
		if (rs == rt)
			xADD.RegReg(EAX, EAX);
		else
			xADD.RegInd(EAX, recGprLo(rt));
		recStoreSignExtended(Rd(), false);
	}

	// ---- 32-bit subtract ----
	void Sub32Fold() { recConst(Rd()) = Sext32(recConstLo(Rs()) - recConstLo(Rt())); }

	void Sub32RtKnown(uint32_t)
	{
		const int rs = Rs(), rd = Rd();
		const uint32_t k = recConstLo(Rt());
		xMovRegInd(EAX, recGprLo(rs));
		if (k)
			xSUB.RegImm(EAX, int32_t(k));
		// Subtracting 0 in place leaves the low word in the register file correct; only the sign
		// extension remains to be stored.
		recStoreSignExtended(rd, rd == rs && k == 0);
	}

	void Sub32RsKnown(uint32_t)
	{
		// The constant is the minuend, so it has to be in EAX first; the operands cannot trade
		// places as in the addition.
		xMovRegImm(EAX, int32_t(recConstLo(Rs())));
		xSUB.RegInd(EAX, recGprLo(Rt()));
		recStoreSignExtended(Rd(), false);
	}

	void Sub32General(uint32_t)
	{
		const int rs = Rs(), rt = Rt();
		if (rs == rt)
		{
			StoreZero(Rd());
			return;
		}
		xMovRegInd(EAX, recGprLo(rs));
		xSUB.RegInd(EAX, recGprLo(rt));
		recStoreSignExtended(Rd(), false);
	}

	// ---- 64-bit add ----
	void Add64Fold() { recConst(Rd()) = recConst(Rs()) + recConst(Rt()); }

	void Add64Known(int x, uint64_t k)
	{
		const int rd = Rd();
		if (rd != x)
		{
			recEmitAdd64Const(rd, x, k);
			return;
		}
		// Adding 0 in place emits nothing. Otherwise the carry links the halves: 0xFFFFFFFF + 1
		// leaves low word 0 with a carry, and the ADC makes the high word 1.
		if (k)
		{
			xADD.IndImm(recGprLo(rd), int32_t(k));
			xADC.IndImm(recGprHi(rd), int32_t(k >> 32));
		}
	}
	void Add64RsKnown(uint32_t) { Add64Known(Rt(), recConst(Rs())); }
	void Add64RtKnown(uint32_t) { Add64Known(Rs(), recConst(Rt())); }

	void Add64General(uint32_t)
	{
		const int rs = Rs(), rt = Rt(), rd = Rd();
		// d is rd whenever rd is a source.
		int c = rt, d = rs;
		// c is the operand loaded into EAX and EDX; d is added to it or, when d is rd, receives
		// the sum in memory.
		if (rd == rt)
		{
			c = rs;
			d = rt;
		}
		if (rd == rs && rd == rt)
		{
			// Doubling in place: EAX keeps the old low word, from which SHLD moves the top bit
			// into the high word. 0x80000000 becomes high 1, low 0.
			xMovRegInd(EAX, recGprLo(rd));
			xShldIndRegBy1(recGprHi(rd), EAX);
			xSHL.IndImm(recGprLo(rd), 1);
			return;
		}
		xMovRegInd(EAX, recGprLo(c));
		xMovRegInd(EDX, recGprHi(c));
		if (rd == d)
		{
			xADD.IndReg(recGprLo(rd), EAX);
			xADC.IndReg(recGprHi(rd), EDX);
			return;
		}
		if (c == d)
		{
			xADD.RegReg(EAX, EAX);
			xADC.RegReg(EDX, EDX);
		}
		else
		{
			xADD.RegInd(EAX, recGprLo(d));
			xADC.RegInd(EDX, recGprHi(d));
		}
		StorePair(rd);
	}

	// ---- 64-bit subtract ----
	void Sub64Fold() { recConst(Rd()) = recConst(Rs()) - recConst(Rt()); }

	void Sub64RtKnown(uint32_t)
	{
		const int rs = Rs(), rd = Rd();
		const uint64_t k = recConst(Rt());
		if (rd == rs)
		{
			xSUB.IndImm(recGprLo(rd), int32_t(k));
			xSBB.IndImm(recGprHi(rd), int32_t(k >> 32));
			return;
		}
		xMovRegInd(EAX, recGprLo(rs));
		xMovRegInd(EDX, recGprHi(rs));
		if (k)
		{
			xSUB.RegImm(EAX, int32_t(k));
			xSBB.RegImm(EDX, int32_t(k >> 32));
		}
		StorePair(rd);
	}

	void Sub64RsKnown(uint32_t)
	{
		const int rt = Rt(), rd = Rd();
		const uint64_t k = recConst(Rs());
		if (k == 0 && rd == rt)
		{
			// 64-bit negation in place.
			xNEG.Ind(recGprLo(rd));
			// NEG sets the carry unless the low word was 0, and adding it before the second NEG
			// supplies the borrow. For the value 1, the low word becomes 0xFFFFFFFF with a carry,
			// and the high word goes from 0 to 1 to 0xFFFFFFFF: -1.
			xADC.IndImm(recGprHi(rd), 0);
			xNEG.Ind(recGprHi(rd));
			return;
		}
		xMovRegImm(EAX, int32_t(k));
		xMovRegImm(EDX, int32_t(k >> 32));
		xSUB.RegInd(EAX, recGprLo(rt));
		xSBB.RegInd(EDX, recGprHi(rt));
		StorePair(rd);
	}

	void Sub64General(uint32_t)
	{
		const int rs = Rs(), rt = Rt(), rd = Rd();
		if (rs == rt)
		{
			StoreZero(rd);
			return;
		}
		// Only the minuend can be updated in memory. If rd is rt, the last path reads both of its
		// halves before StorePair overwrites them.
		if (rd == rs)
		{
			xMovRegInd(EAX, recGprLo(rt));
			xMovRegInd(EDX, recGprHi(rt));
			xSUB.IndReg(recGprLo(rd), EAX);
			xSBB.IndReg(recGprHi(rd), EDX);
			return;
		}
		xMovRegInd(EAX, recGprLo(rs));
		xMovRegInd(EDX, recGprHi(rs));
		xSUB.RegInd(EAX, recGprLo(rt));
		xSBB.RegInd(EDX, recGprHi(rt));
		StorePair(rd);
	}

	// ---- logic: each half on its own, low then high ----
	enum LogicOp
	{
		LogicAnd,
		LogicOr,
		LogicXor,
		LogicNor
	};

	// NOR is OR followed by NOT.
	const xAluOp& AluOf(LogicOp op)
	{
		return op == LogicAnd ? xAND : op == LogicXor ? xXOR
													  : xOR;
	}

	xMem32 Half(int gpr, int h)
	{
		return h ? recGprHi(gpr) : recGprLo(gpr);
	}

	template <LogicOp op>
	void LogicFold()
	{
		const uint64_t a = recConst(Rs()), b = recConst(Rt());
		recConst(Rd()) = op == LogicAnd ? a & b : op == LogicOr ? a | b
			: op == LogicXor                                    ? a ^ b
																: ~(a | b);
	}

	// Works in memory when rd is a source, else through EAX. No carry links the halves, so the low
	// one may be stored before the high one is read. With rd, rs and rt all the same, AND and OR
	// emit nothing, because the value is already in place.
	template <LogicOp op>
	void LogicGeneral(uint32_t)
	{
		const int rs = Rs(), rt = Rt(), rd = Rd();
		// first is rd whenever rd is a source.
		int first = rs, second = rt;
		if (rd == rt)
		{
			first = rt;
			second = rs;
		}
		const xAluOp& alu = AluOf(op);
		for (int h = 0; h < 2; ++h)
		{
			const xMem32 dest = Half(rd, h);
			if (rd != first)
			{
				if (op == LogicXor && rs == rt)
				{
					xMovIndImm(dest, 0);
					continue;
				}
				xMovRegInd(EAX, Half(first, h));
				if (first != second)
					alu.RegInd(EAX, Half(second, h));
				if (op == LogicNor)
					xNOT.Reg(EAX);
				xMovIndReg(dest, EAX);
			}
			else if (first != second)
			{
				xMovRegInd(EAX, Half(second, h));
				alu.IndReg(dest, EAX);
				if (op == LogicNor)
					xNOT.Ind(dest);
			}
			else if (op == LogicXor)
				xMovIndImm(dest, 0);
			else if (op == LogicNor)
				xNOT.Ind(dest);
		}
	}

	// x is the unknown source and k64 the value of the known one. Each half is simplified by its
	// own part of the constant: an in-place AND with 0x00000000FFFFFFFF emits nothing for the low
	// half and a single store of 0 for the high half.
	template <LogicOp op>
	void LogicKnown(int x, uint64_t k64)
	{
		const int rd = Rd();
		const xAluOp& alu = AluOf(op);
		for (int h = 0; h < 2; ++h)
		{
			const uint32_t k = uint32_t(k64 >> (32 * h));
			const xMem32 dest = Half(rd, h);
			if (op == LogicAnd && k == 0)
			{
				xMovIndImm(dest, 0);
				continue;
			}
			// NOR with all ones is not taken here: it goes on to the OR and NOT below, which give
			// 0.
			if (op == LogicOr && k == 0xFFFFFFFF)
			{
				xMovIndImm(dest, -1);
				continue;
			}
			// The operation does nothing with all ones (AND) or 0 (the others).
			const bool trivial = op == LogicAnd ? k == 0xFFFFFFFF : k == 0;
			if (rd == x)
			{
				// A trivial NOR still needs the NOT that follows, since ~(x | 0) is ~x.
				if (!trivial)
					alu.IndImm(dest, int32_t(k));
				if (op == LogicNor)
					xNOT.Ind(dest);
				continue;
			}
			xMovRegInd(EAX, Half(x, h));
			if (!trivial)
				alu.RegImm(EAX, int32_t(k));
			if (op == LogicNor)
				xNOT.Reg(EAX);
			xMovIndReg(dest, EAX);
		}
	}
	template <LogicOp op>
	void LogicRsKnown(uint32_t)
	{
		LogicKnown<op>(Rt(), recConst(Rs()));
	}
	template <LogicOp op>
	void LogicRtKnown(uint32_t)
	{
		LogicKnown<op>(Rs(), recConst(Rt()));
	}

	template <LogicOp op>
	void CompileLogic()
	{
		recCompileRegOp(LogicFold<op>, LogicRsKnown<op>, LogicRtKnown<op>, LogicGeneral<op>, RegOpFlags);
	}

	// ---- set less than ----
	template <bool isSigned>
	void SltFold()
	{
		const uint64_t a = recConst(Rs()), b = recConst(Rt());
		recConst(Rd()) = isSigned ? int64_t(a) < int64_t(b) : a < b;
	}

	// The sequence of all three generators: EAX = 1; the high words decide
	// unless equal, then the low words (unsigned); T stores EAX, F clears it first.
	void EmitSetLessThan(int dest, bool isSigned, bool reversed, const std::function<void()>& compareHi,
		const std::function<void()>& compareLo)
	{
		// The flags always describe the first compared value against the second. With reversed
		// set, the wanted result is second < first, so "greater" is the true case.
		const int less = isSigned ? Cond_L : Cond_B;
		const int greater = isSigned ? Cond_G : Cond_A;
		// Set before the compares, which must leave EAX alone: the true paths jump straight to the
		// store with this 1.
		xMovRegImm(EAX, 1);
		compareHi();
		const xFwdJump toTrue(1, reversed ? greater : less);
		// A conditional jump does not change the flags, so one compare serves both tests; equal
		// high words fall through to the low ones.
		const xFwdJump toFalse(1, reversed ? less : greater);
		compareLo();
		// The sign sits in the high word alone, so the low words compare unsigned even for SLT.
		// With equal high words 1 is below 0x80000000, which a signed compare would take for a
		// negative number.
		const xFwdJump lowTrue(1, reversed ? Cond_A : Cond_B);
		toFalse.SetTarget(1);
		// Also reached by falling through when the low words are equal or the wrong way round, so
		// equal operands give 0.
		xXOR.RegReg(EAX, EAX);
		toTrue.SetTarget(1);
		lowTrue.SetTarget(1);
		// dest is written only after both compares, so it may be one of the sources.
		xMovIndReg(recGprLo(dest), EAX);
		xMovIndImm(recGprHi(dest), 0);
	}

	template <bool isSigned>
	void SltGeneral(uint32_t)
	{
		const int rs = Rs(), rt = Rt();
		EmitSetLessThan(
			Rd(), isSigned, false,
			[&] {
				xMovRegInd(EDX, recGprHi(rs));
				xCMP.RegInd(EDX, recGprHi(rt));
			},
			[&] {
				xMovRegInd(EDX, recGprLo(rs));
				xCMP.RegInd(EDX, recGprLo(rt));
			});
	}
	template <bool isSigned>
	void SltRtKnown(uint32_t)
	{
		recEmitSetLessThanConst(Rd(), Rs(), recConst(Rt()), isSigned, false);
	}
	template <bool isSigned>
	void SltRsKnown(uint32_t)
	{
		recEmitSetLessThanConst(Rd(), Rt(), recConst(Rs()), isSigned, true);
	}
} // namespace

void recEmitAdd32Const(int dest, int x, uint32_t k)
{
	xMovRegInd(EAX, recGprLo(x));
	if (k)
		xADD.RegImm(EAX, int32_t(k));
	recStoreSignExtended(dest, dest == x && k == 0); // x + 0: its low word is right already
}

void recEmitAdd64Const(int dest, int x, uint64_t k)
{
	xMovRegInd(EAX, recGprLo(x));
	xMovRegInd(EDX, recGprHi(x));
	if (k)
	{
		// The test is on the whole of k, not on each half: for k = 0x100000000 the ADD of 0 is
		// still needed, as it clears the carry that the ADC reads.
		xADD.RegImm(EAX, int32_t(k));
		xADC.RegImm(EDX, int32_t(k >> 32));
	}
	StorePair(dest);
}

void recEmitSetLessThanConst(int dest, int x, uint64_t k, bool isSigned, bool reversed)
{
	// The callbacks capture the parameters by reference, so they must run before this function
	// returns. They compare memory with an immediate and need no register.
	EmitSetLessThan(
		dest, isSigned, reversed, [&] { xCmpIndImm(recGprHi(x), int32_t(k >> 32)); },
		[&] { xCmpIndImm(recGprLo(x), int32_t(k)); });
}

void recADD()
{
	recCompileRegOp(Add32Fold, Add32RsKnown, Add32RtKnown, Add32General, RegOpFlags);
}
void recADDU()
{
	recADD();
}
void recSUB()
{
	// The generator for a known rs comes before the one for a known rt. Both have the same type,
	// so a swap would compile but take the constant from the wrong register.
	recCompileRegOp(Sub32Fold, Sub32RsKnown, Sub32RtKnown, Sub32General, RegOpFlags);
}
void recSUBU()
{
	recSUB();
}
void recDADD()
{
	recCompileRegOp(Add64Fold, Add64RsKnown, Add64RtKnown, Add64General, RegOpFlags);
}
void recDADDU()
{
	recDADD();
}
void recDSUB()
{
	recCompileRegOp(Sub64Fold, Sub64RsKnown, Sub64RtKnown, Sub64General, RegOpFlags);
}
void recDSUBU()
{
	recDSUB();
}
void recAND()
{
	CompileLogic<LogicAnd>();
}
void recOR()
{
	CompileLogic<LogicOr>();
}
void recXOR()
{
	CompileLogic<LogicXor>();
}
void recNOR()
{
	CompileLogic<LogicNor>();
}
void recSLT()
{
	recCompileRegOp(SltFold<true>, SltRsKnown<true>, SltRtKnown<true>, SltGeneral<true>, RegOpFlags);
}
void recSLTU()
{
	recCompileRegOp(SltFold<false>, SltRsKnown<false>, SltRtKnown<false>, SltGeneral<false>, RegOpFlags);
}

void recInstallArithTranslations()
{
	// Signed and unsigned additions and subtractions end in the same generators, while SLT and
	// SLTU need separate ones because their high-word conditions differ.
	recTranslate({
		{EeOp::ADD, recADD},
		{EeOp::ADDU, recADDU},
		{EeOp::SUB, recSUB},
		{EeOp::SUBU, recSUBU},
		{EeOp::AND, recAND},
		{EeOp::OR, recOR},
		{EeOp::XOR, recXOR},
		{EeOp::NOR, recNOR},
		{EeOp::SLT, recSLT},
		{EeOp::SLTU, recSLTU},
		{EeOp::DADD, recDADD},
		{EeOp::DADDU, recDADDU},
		{EeOp::DSUB, recDSUB},
		{EeOp::DSUBU, recDSUBU},
	});
}
