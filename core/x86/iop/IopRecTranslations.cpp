// The IOP recompiler's instruction translations: for each R3000A opcode the
// x86 code that performs it on iopRegs, with known operands folded at
// translation time through the operand-form templates.

#include "x86/iop/IopRecCompiler.h"

#include "iop/IopHle.h"
#include "iop/IopMem.h"
#include "iop/R3000AInterpreter.h"
#include "iop/R3000OpList.h"

#include "Utilities/Console.h"

namespace
{
	// Emits x86 code for one guest instruction at a time, working from the register file in memory
	// with EAX, ECX and EDX as scratch. The opcode tables lead to a translation, which mostly
	// hands its variants to a template that chooses by which operands are known. Values known now
	// become immediates, and results known now emit no store until a flush. Loads, stores and
	// exceptions call the guarded runtime routines at the end, so sources must be in the register
	// file before such a call. Branches translate their delay slot themselves, once for each path,
	// and then emit the block's exit.
	unsigned fieldRs() { return (iopRegs.code >> 21) & 31; }
	unsigned fieldRt() { return (iopRegs.code >> 16) & 31; }
	unsigned fieldRd() { return (iopRegs.code >> 11) & 31; }
	unsigned fieldSa() { return (iopRegs.code >> 6) & 31; }
	// Sign-extended: 0xFFFC becomes 0xFFFFFFFC, that is -4. The logical immediates use immU, which
	// leaves the upper half 0.
	uint32_t immS() { return uint32_t(int32_t(int16_t(iopRegs.code & 0xFFFF))); }
	uint32_t immU() { return iopRegs.code & 0xFFFF; }
	uint32_t c(unsigned r) { return iopRecConst(r); }
	xMem32 gpr(unsigned r) { return iopRecGpr(r); }
	xMem32 hi() { return iopRecGpr(IopGpr_Hi); }
	xMem32 lo() { return iopRecGpr(IopGpr_Lo); }
	xMem32 cop0(unsigned r) { return iopRecWord(&iopRegs.cp0[r]); }

	// A register about to be written outside a template: its host copy goes
	// without write-back and it is no longer known.
	void dropReg(unsigned r)
	{
		deleteX86reg(X86TYPE_PSX, int(r), 2);
		iopRecClearConst(r);
	}
	// Puts the current value into the register file so that emitted code can read it there. r0 is
	// skipped since its slot is expected to hold 0 at all times.
	void flushSource(unsigned r)
	{
		if (r != 0)
			iopRecDeleteReg(r, true);
	}

	// Runs during translation and emits nothing: the message appears when the block is translated,
	// and the opcode then does nothing when the block runs.
	void unknown()
	{
		Console.WriteLn(L"psxUNK: %8.8x", iopRegs.code);
	}

	// MOV ECX, [rs]; ADD ECX, imm (when not 0).
	void loadAddress()
	{
		xMovRegInd(ECX, gpr(fieldRs()));
		if (immS() != 0)
			xADD.RegImm(ECX, int32_t(immS()));
	}

	// ---- add and subtract ----

	void addConst(unsigned d, unsigned s, uint32_t k)
	{
		// d := s + k, modulo 2^32. With s and d the same, one instruction on memory does the work
		// without a scratch register.
		if (s != 0 && s == d)
			xADD.IndImm(gpr(d), int32_t(k));
		else if (s != 0)
		{
			xMovRegInd(EAX, gpr(s));
			if (k != 0)
				xADD.RegImm(EAX, int32_t(k));
			xMovIndReg(gpr(d), EAX);
		}
		else
			xMovIndImm(gpr(d), int32_t(k));
	}

	void ADDIU_const() { iopRecSetConst(fieldRt(), c(fieldRs()) + immS()); }
	void ADDIU_general() { addConst(fieldRt(), fieldRs(), immS()); }
	const IopRecVariants addiu = {ADDIU_const, nullptr, nullptr, ADDIU_general};
	void recADDIU() { iopRecConst1(addiu); }

	void ADDU_const() { iopRecSetConst(fieldRd(), c(fieldRs()) + c(fieldRt())); }
	// Addition commutes, so whichever operand is known becomes the immediate and the other is read
	// from memory.
	void ADDU_rsConst() { addConst(fieldRd(), fieldRt(), c(fieldRs())); }
	void ADDU_rtConst() { addConst(fieldRd(), fieldRs(), c(fieldRt())); }
	void ADDU_general()
	{
		const unsigned rs = fieldRs(), rt = fieldRt();
		if (rs != 0 && rt != 0)
		{
			xMovRegInd(EAX, gpr(rs));
			xADD.RegInd(EAX, gpr(rt));
		}
		else if (rs != 0 || rt != 0)
			xMovRegInd(EAX, gpr(rs != 0 ? rs : rt));
		else
			xXOR.RegReg(EAX, EAX);
		xMovIndReg(gpr(fieldRd()), EAX);
	}
	const IopRecVariants addu = {ADDU_const, ADDU_rsConst, ADDU_rtConst, ADDU_general};
	void recADDU() { iopRecConst0(addu); }

	void SUBU_const() { iopRecSetConst(fieldRd(), c(fieldRs()) - c(fieldRt())); }
	void SUBU_rsConst()
	{
		xMovRegImm(EAX, int32_t(c(fieldRs())));
		xSUB.RegInd(EAX, gpr(fieldRt()));
		xMovIndReg(gpr(fieldRd()), EAX);
	}
	// Subtracting a known value is adding its negation: 5 becomes 0xFFFFFFFB.
	void SUBU_rtConst() { addConst(fieldRd(), fieldRs(), 0u - c(fieldRt())); }
	void SUBU_general()
	{
		const unsigned rs = fieldRs(), rt = fieldRt(), rd = fieldRd();
		// With rd the same as rs the subtraction happens in place. Otherwise EAX holds the result
		// until both sources are read, so rd may also be rt.
		if (rd == rs)
		{
			xMovRegInd(EAX, gpr(rt));
			xSUB.IndReg(gpr(rd), EAX);
			return;
		}
		xMovRegInd(EAX, gpr(rs));
		xSUB.RegInd(EAX, gpr(rt));
		xMovIndReg(gpr(rd), EAX);
	}
	const IopRecVariants subu = {SUBU_const, SUBU_rsConst, SUBU_rtConst, SUBU_general};
	void recSUBU() { iopRecConst0(subu); }

	// ---- logic ----

	enum LogicOp
	{
		Logic_And,
		Logic_Or,
		Logic_Xor,
		Logic_Nor,
	};
	// Nor maps to OR here; its callers must emit the NOT themselves.
	const xAluOp& aluOf(LogicOp op) { return op == Logic_And ? xAND : op == Logic_Xor ? xXOR
																					  : xOR; }
	uint32_t fold(LogicOp op, uint32_t a, uint32_t b)
	{
		switch (op)
		{
			case Logic_And: return a & b;
			case Logic_Or: return a | b;
			case Logic_Xor: return a ^ b;
			default: return ~(a | b);
		}
	}

	// d := s op k.
	void logicConst(LogicOp op, unsigned d, unsigned s, uint32_t k)
	{
		// A plain copy of a register to itself emits nothing, as the register file already holds
		// the value.
		auto copyNot = [&](bool invert) {
			if (s == d)
			{
				if (invert)
					xNOT.Ind(gpr(d));
				return;
			}
			xMovRegInd(ECX, gpr(s));
			if (invert)
				xNOT.Reg(ECX);
			xMovIndReg(gpr(d), ECX);
		};
		if (op == Logic_And && k == 0)
		{
			xMovIndImm(gpr(d), 0);
			return;
		}
		// The usual move, or rd, rs, r0, lands here because r0 is known as 0.
		if ((op == Logic_Or || op == Logic_Xor) && k == 0)
		{
			copyNot(false);
			return;
		}
		// Both forms are a plain complement: s ^ 0xFFFFFFFF and ~(s | 0) equal ~s, so one NOT
		// replaces two operations.
		if ((op == Logic_Xor && k == 0xFFFFFFFF) || (op == Logic_Nor && k == 0))
		{
			copyNot(true);
			return;
		}
		if (op == Logic_Nor)
		{
			if (s == d)
			{
				xOR.IndImm(gpr(d), int32_t(k));
				xNOT.Ind(gpr(d));
				return;
			}
			xMovRegInd(ECX, gpr(s));
			xOR.RegImm(ECX, int32_t(k));
			xNOT.Reg(ECX);
			xMovIndReg(gpr(d), ECX);
			return;
		}
		if (s == d)
		{
			aluOf(op).IndImm(gpr(d), int32_t(k));
			return;
		}
		xMovRegInd(EAX, gpr(s));
		aluOf(op).RegImm(EAX, int32_t(k));
		xMovIndReg(gpr(d), EAX);
	}

	template <LogicOp Op>
	struct LogicImmediate
	{
		static void constant() { iopRecSetConst(fieldRt(), fold(Op, c(fieldRs()), immU())); }
		static void general() { logicConst(Op, fieldRt(), fieldRs(), immU()); }
		static void rec()
		{
			static const IopRecVariants v = {constant, nullptr, nullptr, general};
			iopRecConst1(v);
		}
	};

	template <LogicOp Op>
	struct LogicRegister
	{
		static void constant() { iopRecSetConst(fieldRd(), fold(Op, c(fieldRs()), c(fieldRt()))); }
		static void rsConst() { logicConst(Op, fieldRd(), fieldRt(), c(fieldRs())); }
		static void rtConst() { logicConst(Op, fieldRd(), fieldRs(), c(fieldRt())); }
		static void general()
		{
			const unsigned rs = fieldRs(), rt = fieldRt(), rd = fieldRd();
			// The four operations commute, so when rd is one of the sources the other one is
			// loaded and applied to rd in memory.
			if (rd == rs || rd == rt)
			{
				xMovRegInd(ECX, gpr(rd == rs ? rt : rs));
				aluOf(Op).IndReg(gpr(rd), ECX);
				if (Op == Logic_Nor)
					xNOT.Ind(gpr(rd));
				return;
			}
			xMovRegInd(ECX, gpr(rs));
			aluOf(Op).RegInd(ECX, gpr(rt));
			if (Op == Logic_Nor)
				xNOT.Reg(ECX);
			xMovIndReg(gpr(rd), ECX);
		}
		static void rec()
		{
			static const IopRecVariants v = {constant, rsConst, rtConst, general};
			iopRecConst0(v);
		}
	};

	// ---- set on less than ----

	// XOR EAX, EAX; CMP dword [s], k; SETcc AL; MOV [d], EAX.
	void setOnCompare(int cc, unsigned d, unsigned s, uint32_t k)
	{
		// Must come before the compare, since XOR changes the flags. It clears the upper 24 bits,
		// which SETcc leaves alone.
		xXOR.RegReg(EAX, EAX);
		xCmpIndImm(gpr(s), int32_t(k));
		xSetccReg(cc, AL);
		xMovIndReg(gpr(d), EAX);
	}

	void SLTI_const() { iopRecSetConst(fieldRt(), int32_t(c(fieldRs())) < int32_t(immS()) ? 1 : 0); }
	void SLTI_general() { setOnCompare(Cond_L, fieldRt(), fieldRs(), immS()); }
	const IopRecVariants slti = {SLTI_const, nullptr, nullptr, SLTI_general};
	void recSLTI() { iopRecConst1(slti); }

	// The immediate is sign-extended and then compared as unsigned: 0xFFFF stands for 0xFFFFFFFF,
	// so every value of rs but that one gives 1.
	void SLTIU_const() { iopRecSetConst(fieldRt(), c(fieldRs()) < immS() ? 1 : 0); }
	void SLTIU_general() { setOnCompare(Cond_B, fieldRt(), fieldRs(), immS()); }
	const IopRecVariants sltiu = {SLTIU_const, nullptr, nullptr, SLTIU_general};
	void recSLTIU() { iopRecConst1(sltiu); }

	void SLT_const() { iopRecSetConst(fieldRd(), int32_t(c(fieldRs())) < int32_t(c(fieldRt())) ? 1 : 0); }
	// The compare has rt on the left, so rs < rt turns into rt > rs. With rs known as 5 and rt
	// holding 9, CMP 9, 5 is greater and rd becomes 1.
	void SLT_rsConst() { setOnCompare(Cond_G, fieldRd(), fieldRt(), c(fieldRs())); }
	void SLT_rtConst() { setOnCompare(Cond_L, fieldRd(), fieldRs(), c(fieldRt())); }
	void SLT_general()
	{
		xMovRegInd(EAX, gpr(fieldRs()));
		xCmpRegInd(EAX, gpr(fieldRt()));
		xSetccReg(Cond_L, AL);
		// EAX held an operand and could not be cleared before the compare, so the upper bits go
		// now.
		xAND.RegImm(EAX, 0xFF);
		xMovIndReg(gpr(fieldRd()), EAX);
	}
	const IopRecVariants slt = {SLT_const, SLT_rsConst, SLT_rtConst, SLT_general};
	void recSLT() { iopRecConst0(slt); }

	void SLTU_const() { iopRecSetConst(fieldRd(), c(fieldRs()) < c(fieldRt()) ? 1 : 0); }
	void SLTU_rsConst() { setOnCompare(Cond_A, fieldRd(), fieldRt(), c(fieldRs())); }
	void SLTU_rtConst() { setOnCompare(Cond_B, fieldRd(), fieldRs(), c(fieldRt())); }
	void SLTU_general()
	{
		xMovRegInd(EAX, gpr(fieldRs()));
		xCmpRegInd(EAX, gpr(fieldRt()));
		// The unsigned compare sets carry when rs < rt; SBB of EAX with itself then gives -1 or 0,
		// and NEG makes that 1 or 0.
		xSBB.RegReg(EAX, EAX);
		xNEG.Reg(EAX);
		xMovIndReg(gpr(fieldRd()), EAX);
	}
	const IopRecVariants sltu = {SLTU_const, SLTU_rsConst, SLTU_rtConst, SLTU_general};
	void recSLTU() { iopRecConst0(sltu); }

	void recLUI()
	{
		const unsigned rt = fieldRt();
		if (rt == 0)
			return;
		// No template runs for this opcode, so the stale host copy and the r0 case are handled
		// here. The result is always known and emits no code by itself.
		deleteX86reg(X86TYPE_PSX, int(rt), 2);
		iopRecSetConst(rt, immU() << 16);
	}

	// ---- shifts ----

	enum ShiftKind
	{
		Shift_Left,
		Shift_Right,
		Shift_Arith,
	};
	const xShiftOp& shiftOf(ShiftKind k) { return k == Shift_Left ? xSHL : k == Shift_Right ? xSHR
																							: xSAR; }
	uint32_t foldShift(ShiftKind k, uint32_t v, uint32_t amount)
	{
		// Only the low five bits of the count matter, so a count of 33 shifts by 1. The emitted
		// shift by CL applies the same limit in hardware. An arithmetic shift of 0x80000000 by 4
		// gives 0xF8000000.
		amount &= 31;
		return k == Shift_Left ? v << amount : k == Shift_Right ? v >> amount
																: uint32_t(int32_t(v) >> amount);
	}

	void shiftConst(ShiftKind k, unsigned d, unsigned s, uint32_t amount)
	{
		amount &= 31;
		if (s == d)
		{
			// An in-place shift by 0 changes nothing and emits nothing.
			if (amount != 0)
				shiftOf(k).IndImm(gpr(d), uint8_t(amount));
			return;
		}
		xMovRegInd(EAX, gpr(s));
		if (amount != 0)
			shiftOf(k).RegImm(EAX, uint8_t(amount));
		xMovIndReg(gpr(d), EAX);
	}

	template <ShiftKind K>
	struct ShiftImmediate
	{
		static void constant() { iopRecSetConst(fieldRd(), foldShift(K, c(fieldRt()), fieldSa())); }
		static void general() { shiftConst(K, fieldRd(), fieldRt(), fieldSa()); }
		static void rec()
		{
			static const IopRecVariants v = {constant, nullptr, nullptr, general};
			iopRecConst2(v);
		}
	};

	template <ShiftKind K>
	struct ShiftVariable
	{
		static void constant() { iopRecSetConst(fieldRd(), foldShift(K, c(fieldRt()), c(fieldRs()))); }
		static void rsConst() { shiftConst(K, fieldRd(), fieldRt(), c(fieldRs())); }
		// Expects the value in EAX. rd is stored last, so it may be the same register as either
		// source.
		static void byCl()
		{
			xMovRegInd(ECX, gpr(fieldRs()));
			shiftOf(K).RegCl(EAX);
			xMovIndReg(gpr(fieldRd()), EAX);
		}
		static void rtConst()
		{
			xMovRegImm(EAX, int32_t(c(fieldRt())));
			byCl();
		}
		static void general()
		{
			xMovRegInd(EAX, gpr(fieldRt()));
			byCl();
		}
		static void rec()
		{
			static const IopRecVariants v = {constant, rsConst, rtConst, general};
			iopRecConst0(v);
		}
	};

	// ---- multiply and divide ----

	constexpr uint32_t MultPenalty = 7;
	// Charged by Divide::rec whichever variant ran, even when the known divisor is 0 and no code
	// was emitted.
	constexpr uint32_t DivPenalty = 40;

	template <bool Signed>
	struct Multiply
	{
		static void constant()
		{
			// The signed and unsigned products differ in the upper half: 0xFFFFFFFF times 2 gives
			// HI 0xFFFFFFFF when signed and 1 when unsigned, with LO 0xFFFFFFFE in both.
			const uint64_t p = Signed ? uint64_t(int64_t(int32_t(c(fieldRs()))) * int32_t(c(fieldRt())))
									  : uint64_t(c(fieldRs())) * c(fieldRt());
			// HI and LO are outside the constant masks, so even known results are stored at once.
			xMovIndImm(hi(), int32_t(p >> 32));
			xMovIndImm(lo(), int32_t(p));
		}
		static void byMemory(uint32_t k, unsigned other)
		{
			// The one-operand multiply takes EAX and leaves the 64-bit product in EDX:EAX, upper
			// half in EDX.
			xMovRegImm(EAX, int32_t(k));
			(Signed ? xIMUL : xMUL).Ind(gpr(other));
			xMovIndReg(lo(), EAX);
			xMovIndReg(hi(), EDX);
		}
		static void rsConst() { byMemory(c(fieldRs()), fieldRt()); }
		static void rtConst() { byMemory(c(fieldRt()), fieldRs()); }
		static void general()
		{
			xMovRegInd(EAX, gpr(fieldRs()));
			(Signed ? xIMUL : xMUL).Ind(gpr(fieldRt()));
			xMovIndReg(lo(), EAX);
			xMovIndReg(hi(), EDX);
		}
		static void rec()
		{
			static const IopRecVariants v = {constant, rsConst, rtConst, general};
			iopRecConst3(v, true);
			iopRecCyclePenalty = MultPenalty;
		}
	};

	// EAX dividend, ECX a divisor that is not 0: LO and HI. A signed division
	// by -1 is a negation (0x80000000 stays): the host's IDIV faults on
	// 0x80000000 / -1.
	template <bool Signed>
	void emitDivide()
	{
		if (!Signed)
		{
			// DIV divides the 64-bit EDX:EAX, so a leftover in EDX would give a wrong quotient or
			// a fault.
			xXOR.RegReg(EDX, EDX);
			xDIV.Reg(ECX);
		}
		else
		{
			xCmpRegImm(ECX, -1);
			xFwdJump divide(1, Cond_NE);
			xNEG.Reg(EAX);
			// Dividing by -1 leaves no remainder, and EDX is what goes to HI below.
			xXOR.RegReg(EDX, EDX);
			xFwdJump store(1);
			divide.SetTarget(1);
			// IDIV also takes EDX:EAX, so the sign of EAX has to fill EDX.
			xWrite8(0x99); // cdq
			xIDIV.Reg(ECX);
			store.SetTarget(1);
		}
		xMovIndReg(lo(), EAX);
		xMovIndReg(hi(), EDX);
	}

	// MOV ECX, [rt]; CMP ECX, 0; JE past the end: a divisor of 0 at run time
	// leaves HI and LO.
	template <bool Signed, typename Body>
	void divideByMemory(Body body)
	{
		xMovRegInd(ECX, gpr(fieldRt()));
		xCmpRegImm(ECX, 0);
		// The displacement is a single byte patched after the body, so the body may emit at most
		// 127 bytes.
		xWrite8(0x74); // je rel8
		uint8_t* const skip = xWritePtr;
		xWrite8(0);
		body();
		xPatchJ8(skip);
	}

	template <bool Signed>
	struct Divide
	{
		static void constant()
		{
			const uint32_t n = c(fieldRs()), d = c(fieldRt());
			// Emits nothing, which leaves HI and LO as they were, just as the run-time test does
			// for a divisor of 0.
			if (d == 0)
				return;
			uint32_t q, r;
			// This quotient does not fit in 32 signed bits and the C++ division would be
			// undefined, so the result that emitDivide produces is written out: the dividend and
			// remainder 0.
			if (Signed && n == 0x80000000 && d == 0xFFFFFFFF)
			{
				q = 0x80000000;
				r = 0;
			}
			else if (Signed)
			{
				// C++ division truncates toward zero like IDIV: -7 by 2 gives quotient -3 and
				// remainder -1.
				q = uint32_t(int32_t(n) / int32_t(d));
				r = uint32_t(int32_t(n) % int32_t(d));
			}
			else
			{
				q = n / d;
				r = n % d;
			}
			xMovIndImm(hi(), int32_t(r));
			xMovIndImm(lo(), int32_t(q));
		}
		static void rtConst()
		{
			// The divisor is tested during translation, so the emitted code needs no test of its
			// own.
			if (c(fieldRt()) == 0)
				return;
			xMovRegInd(EAX, gpr(fieldRs()));
			xMovRegImm(ECX, int32_t(c(fieldRt())));
			emitDivide<Signed>();
		}
		static void rsConst()
		{
			const uint32_t n = c(fieldRs());
			divideByMemory<Signed>([n] {
				// 0 divided by anything but 0 gives 0 with remainder 0, so no division is emitted.
				// The test of the divisor around this body still runs.
				if (n == 0)
				{
					xXOR.RegReg(EAX, EAX);
					xMovIndReg(hi(), EAX);
					xMovIndReg(lo(), EAX);
					return;
				}
				xMovRegImm(EAX, int32_t(n));
				emitDivide<Signed>();
			});
		}
		static void general()
		{
			divideByMemory<Signed>([] {
				xMovRegInd(EAX, gpr(fieldRs()));
				emitDivide<Signed>();
			});
		}
		static void rec()
		{
			static const IopRecVariants v = {constant, rsConst, rtConst, general};
			iopRecConst3(v, true);
			iopRecCyclePenalty = DivPenalty;
		}
	};

	// HI, LO and COP0 values are not known during translation, so rd stops being a constant and
	// the copy is made at run time.
	void moveFrom(const xMem32& src)
	{
		const unsigned rd = fieldRd();
		if (rd == 0)
			return;
		dropReg(rd);
		xMovRegInd(EAX, src);
		xMovIndReg(gpr(rd), EAX);
	}
	void moveTo(const xMem32& dst)
	{
		const unsigned rs = fieldRs();
		if (iopRecIsConst(rs))
		{
			xMovIndImm(dst, int32_t(c(rs)));
			return;
		}
		// rs is not known here, so this writes back a value cached in a host register before
		// memory is read.
		flushSource(rs);
		xMovRegInd(EAX, gpr(rs));
		xMovIndReg(dst, EAX);
	}
	void recMFHI() { moveFrom(hi()); }
	void recMFLO() { moveFrom(lo()); }
	void recMTHI() { moveTo(hi()); }
	void recMTLO() { moveTo(lo()); }

	// ---- loads and stores ----

	void recLW()
	{
		const unsigned rt = fieldRt();
		// The order matters when rs and rt are the same: in lw r4, 0(r4) with r4 known, dropping
		// rt first would lose the address before it reached the register file.
		flushSource(fieldRs());
		dropReg(rt);
		iopRecFlushCall(IopRecFlushAll);
		loadAddress();
		// Addresses with bit 28 set, such as 0x1F801070 or 0xBFC00000, go through the memory
		// routine. The rest, such as 0x00001234 or 0x80001234, take the short path.
		xTestRegImm(ECX, 0x10000000);
		xWrite8(0x74); // je direct
		uint8_t* const direct = xWritePtr;
		xWrite8(0);
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecMemRead32));
		uint8_t* done = nullptr;
		// The read is made even when rt is r0; just its result is dropped.
		if (rt != 0)
			xMovIndReg(gpr(rt), EAX);
		xWrite8(0xEB); // jmp done
		done = xWritePtr;
		xWrite8(0);
		xPatchJ8(direct);
		// Bit 28 clear: IOP RAM, read in place.
		xAND.RegImm(ECX, 0x1FFFFF);
		// The mask in front of this folds segments and mirrors onto 2 MB: 0x80201234 becomes
		// 0x1234. The host address of RAM is fixed into the code, so iopMem and its Main array
		// must stay where they are while the block exists.
		xADD.RegImm(ECX, int32_t(iopRecCodeAddress(iopMem->Main)));
		xMovRegInd(ECX, xMem32(xAddressExpr(ECX)));
		if (rt != 0)
			xMovIndReg(gpr(rt), ECX);
		xPatchJ8(done);
	}

	template <int Bits, bool Sign>
	void loadNarrow()
	{
		const unsigned rt = fieldRt();
		flushSource(fieldRs());
		dropReg(rt);
		loadAddress();
		iopRecEmitCall(reinterpret_cast<const void*>(Bits == 8 ? &iopRecMemRead8 : &iopRecMemRead16));
		if (rt == 0)
			return;
		// The read routines return the value zero-extended, so the sign of LB and LH is applied
		// here: a byte 0x80 becomes 0xFFFFFF80.
		const xMovExtendOp& extend = Sign ? xMOVSX : xMOVZX;
		if (Bits == 8)
			extend.RegReg8(EAX, AL);
		else
			extend.RegReg16(EAX, AX);
		xMovIndReg(gpr(rt), EAX);
	}

	template <int Bits>
	void store()
	{
		// Address and value are both read from the register file below, so pending constants have
		// to be stored first. EDX carries the whole register; the write routine cuts it to its
		// width.
		flushSource(fieldRs());
		flushSource(fieldRt());
		loadAddress();
		xMovRegInd(EDX, gpr(fieldRt()));
		iopRecEmitCall(reinterpret_cast<const void*>(
			Bits == 8 ? &iopRecMemWrite8 : Bits == 16 ? &iopRecMemWrite16
													  : &iopRecMemWrite32));
	}

	// The interpreter's routine, which reads the instruction from [code] and
	// the registers from the register file.
	template <void (*Routine)()>
	void KV_FASTCALL guarded()
	{
		CallGuarded(Routine);
	}
	template <void (*Routine)()>
	void throughInterpreter(bool writesRt)
	{
		// The instruction word known now is stored as an immediate because the routine decodes it
		// at run time. All constants are flushed since it reads its operands from the register
		// file.
		xMovIndImm(iopRecWord(&iopRegs.code), int32_t(iopRegs.code));
		iopRecFlushCall(IopRecFlushAll);
		iopRecEmitCall(reinterpret_cast<const void*>(&guarded<Routine>));
		// The routine may have changed rt in the register file, so an older constant must not be
		// folded into later code. For r0 the constant stays known, as iopRecClearConst ignores it.
		if (writesRt)
			dropReg(fieldRt());
	}
	void recLWL() { throughInterpreter<iopInterpLWL>(true); }
	void recLWR() { throughInterpreter<iopInterpLWR>(true); }
	void recSWL() { throughInterpreter<iopInterpSWL>(true); }
	void recSWR() { throughInterpreter<iopInterpSWR>(true); }
	void recCOP2() { throughInterpreter<iopInterpCOP2>(true); }
	void recLWC2() { throughInterpreter<iopInterpLWC2>(false); }
	void recSWC2() { throughInterpreter<iopInterpSWC2>(false); }

	// ---- branches and jumps ----

	void delaySlot()
	{
		// The flag holds only while the slot is translated; exception() turns it into the argument
		// that says the exception arose in a delay slot.
		iopRecInDelaySlot = true;
		iopRecCompileNext();
		iopRecInDelaySlot = false;
	}

	void padTo16()
	{
		while (uintptr_t(xWritePtr) & 15)
			xWrite8(0x90);
	}

	// Both paths of a branch decided at run time: the jump at `jump` (rel32
	// field) reaches the second path. `link` writes r31 at the start of each.
	void twoPaths(uint8_t* jump, uint32_t firstTarget, uint32_t secondTarget, bool link)
	{
		// Address of the delay slot, as iopRecPc is already past the branch. The return address
		// lies behind the slot: a branch at 0x1000 has its slot at 0x1004 and links 0x1008.
		const uint32_t slot = iopRecPc;
		iopRecSaveBranchState();
		// The link is written before the slot runs, so an instruction there that reads r31 sees
		// the new value.
		if (link)
			xMovIndImm(gpr(31), int32_t(slot + 4));
		delaySlot();
		iopRecSetBranchImm(firstTarget);
		// The first path has ended with its exit, so the padding is not run through; it only
		// aligns the start of the second path.
		padTo16();
		xPatch32(jump, iopRecCodeAddress(xWritePtr) - iopRecCodeAddress(jump + 4));
		// The second path was reached straight from the compare, so the delay slot is translated
		// again from the state and the pc that held there.
		iopRecLoadBranchState();
		iopRecPc = slot;
		if (link)
			xMovIndImm(gpr(31), int32_t(slot + 4));
		delaySlot();
		iopRecSetBranchImm(secondTarget);
	}

	void onePath(bool taken, uint32_t target, bool link)
	{
		if (link)
			xMovIndImm(gpr(31), int32_t(iopRecPc + 4));
		delaySlot();
		// After the slot iopRecPc is the address behind it, which is where a branch not taken
		// continues.
		iopRecSetBranchImm(taken ? target : iopRecPc);
	}

	// Relative to the delay slot: a branch at 0x1000 with offset 0xFFFF gives 0x1004 - 4, itself.
	// Callers take it before the slot is translated, which changes both iopRecPc and iopRegs.code.
	uint32_t branchTarget() { return iopRecPc + (immS() << 2); }

	template <bool Equal>
	struct BranchEq
	{
		static void constant()
		{
			const bool same = c(fieldRs()) == c(fieldRt());
			onePath(same == Equal, branchTarget(), false);
		}
		static void emitted()
		{
			const unsigned rs = fieldRs(), rt = fieldRt();
			const uint32_t target = branchTarget(), fallThrough = iopRecPc + 4;
			// A register equals itself whatever it holds, so BEQ is always taken and BNE never,
			// without a compare.
			if (rs == rt)
			{
				onePath(Equal, target, false);
				return;
			}
			// Comes before the compare, as the stores and flushes belong to both paths. The
			// compare in turn comes before the delay slot, which may change rs or rt without
			// altering the decision.
			iopRecFlushAllUnused();
			if (iopRecIsConst(rs))
				xCmpIndImm(gpr(rt), int32_t(c(rs)));
			else if (iopRecIsConst(rt))
				xCmpIndImm(gpr(rs), int32_t(c(rt)));
			else
			{
				xMovRegInd(EAX, gpr(rs));
				xCmpRegInd(EAX, gpr(rt));
			}
			// JNE leads to the second path, so BEQ passes the fall-through address there and BNE
			// its target.
			uint8_t* const jump = xJneRel32(0);
			if (Equal)
				twoPaths(jump, target, fallThrough, false);
			else
				twoPaths(jump, fallThrough, target, false);
		}
		static void rec()
		{
			static const IopRecVariants v = {constant, emitted, emitted, emitted};
			iopRecConst3(v, false);
		}
	};

	// Branches on the sign of rs; `cc` is the host condition under which the
	// branch is taken after CMP [rs], 0.
	void branchOnSign(int cc, bool link)
	{
		const unsigned rs = fieldRs();
		const uint32_t target = branchTarget(), fallThrough = iopRecPc + 4;
		if (link)
		{
			// rs may be r31 itself. Its known value is stored before it is forgotten, so the
			// compare below still tests the old value; the link is written only after that.
			iopRecFlushConst(31);
			iopRecClearConst(31);
			deleteX86reg(X86TYPE_PSX, 31, 2);
		}
		iopRecFlushAllUnused();
		if (iopRecIsConst(rs))
		{
			const int32_t v = int32_t(c(rs));
			const bool taken = cc == Cond_LE ? v <= 0 : cc == Cond_G ? v > 0
				: cc == Cond_L                                       ? v < 0
																	 : v >= 0;
			onePath(taken, target, link);
			return;
		}
		xCmpIndImm(gpr(rs), 0);
		uint8_t* const jump = xJccRel32(cc, 0);
		// The jump is made when the branch is taken, so the target is the second path here.
		twoPaths(jump, fallThrough, target, link);
	}
	void recBLEZ() { branchOnSign(Cond_LE, false); }
	void recBGTZ() { branchOnSign(Cond_G, false); }
	void recBLTZ() { branchOnSign(Cond_L, false); }
	void recBGEZ() { branchOnSign(Cond_GE, false); }
	void recBLTZAL() { branchOnSign(Cond_L, true); }
	void recBGEZAL() { branchOnSign(Cond_GE, true); }

	// The upper four bits come from the address of the delay slot: with iopRecPc 0x80010004 and a
	// field of 0x4000 the target is 0x80010000.
	uint32_t jumpTarget() { return (iopRecPc & 0xF0000000) | ((iopRegs.code & 0x03FFFFFF) << 2); }
	void recJ()
	{
		const uint32_t target = jumpTarget();
		delaySlot();
		iopRecSetBranchImm(target);
	}
	void recJAL()
	{
		const uint32_t target = jumpTarget();
		deleteX86reg(X86TYPE_PSX, 31, 2);
		// The return address is a constant, so it costs no store until a flush, and the delay slot
		// already sees it.
		iopRecSetConst(31, iopRecPc + 4);
		delaySlot();
		iopRecSetBranchImm(target);
	}
	void recJR() { iopRecSetBranchReg(fieldRs()); }
	void recJALR()
	{
		iopRecBranchState = 1;
		// Both fields are read from iopRegs.code before the call, because the delay slot
		// translated inside it replaces the instruction word.
		iopRecJumpThroughEsi(fieldRs(), fieldRd());
		iopRecBranchRegExit();
	}

	// ---- exceptions and COP0 ----

	template <uint32_t Code>
	void exception()
	{
		const uint32_t self = iopRecPc - 4;
		xMovIndImm(iopRecWord(&iopRegs.code), int32_t(iopRegs.code));
		// The pc is set to the instruction itself, so the compare after the call can tell whether
		// the handler moved it.
		xMovIndImm(iopRecWord(&iopRegs.pc), int32_t(self));
		iopRecFlushCall(IopRecFlushAll);
		xMovRegImm(ECX, int32_t(Code));
		xMovRegImm(EDX, iopRecInDelaySlot ? 1 : 0);
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecException));
		xCmpIndImm(iopRecWord(&iopRegs.pc), int32_t(self));
		xWrite8(0x74); // je: the pc is unchanged, go on
		uint8_t* const unchanged = xWritePtr;
		xWrite8(0);
		xADD.IndImm(iopRecWord(&iopRegs.cycle), int32_t(iopRecBlockCycles));
		// Eight units of the slice go for each cycle: a block 5 cycles long so far takes 40. The
		// jump below uses the flags of this subtraction, so nothing that changes flags may come
		// between them.
		xSUB.IndImm(iopRecWord(&iopSliceBudget), int32_t(iopRecBlockCycles * 8));
		// A handler that raises the exception again at once has no branch:
		// the slice ends here too.
		xJccRel32(Cond_LE, iopRecCodeAddress(iopRecExit) - iopRecCodeAddress(xWritePtr + 6));
		iopRecEmitJump(iopRecDispatchReg);
		xPatchJ8(unchanged);
	}
	void recSYSCALL() { exception<IopExc_Syscall>(); }
	void recBREAK() { exception<IopExc_Break>(); }

	void recMFC0()
	{
		const unsigned rt = fieldRt();
		if (rt == 0)
			return;
		iopRecClearConst(rt);
		xMovRegInd(EAX, cop0(fieldRd()));
		xMovIndReg(gpr(rt), EAX);
	}
	void recMTC0()
	{
		const unsigned rt = fieldRt();
		if (iopRecIsConst(rt))
		{
			xMovIndImm(cop0(fieldRd()), int32_t(c(rt)));
			return;
		}
		flushSource(rt);
		xMovRegInd(EAX, gpr(rt));
		xMovIndReg(cop0(fieldRd()), EAX);
	}
	// Pops the status stack: bits 2 to 5 move down to bits 0 to 3 and bits 4 and 5 keep their
	// value. 0x14 becomes 0x10 | 5, that is 0x15.
	void recRFE()
	{
		xMovRegInd(EAX, cop0(IopCop0_Status));
		xMovRegReg(ECX, EAX);
		xAND.RegImm(EAX, int32_t(0xFFFFFFF0));
		xAND.RegImm(ECX, 0x3C);
		xSHR.RegImm(ECX, 2);
		xOR.RegReg(EAX, ECX);
		xMovIndReg(cop0(IopCop0_Status), EAX);
		freeX86reg(EAX.Id);
		freeX86reg(ECX.Id);
		freeX86reg(EDX.Id);
		// Follows the store, because the restored status may let a waiting interrupt through.
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecCheckInterrupts));
	}

	// ---- tables ----

	// The list's entries are recNAME; these are operand-form templates, share a
	// translation, or have one of their own.
	constexpr IopRecOp recSLL = ShiftImmediate<Shift_Left>::rec, recSRL = ShiftImmediate<Shift_Right>::rec,
					   recSRA = ShiftImmediate<Shift_Arith>::rec;
	constexpr IopRecOp recSLLV = ShiftVariable<Shift_Left>::rec, recSRLV = ShiftVariable<Shift_Right>::rec,
					   recSRAV = ShiftVariable<Shift_Arith>::rec;
	constexpr IopRecOp recMULT = Multiply<true>::rec, recMULTU = Multiply<false>::rec, recDIV = Divide<true>::rec,
					   recDIVU = Divide<false>::rec;
	// Each of these names shares another opcode's translation, so a change to recADDU also changes
	// ADD.
	constexpr IopRecOp recADD = recADDU, recSUB = recSUBU, recADDI = recADDIU, recCFC0 = recMFC0, recCTC0 = recMTC0;
	constexpr IopRecOp recAND = LogicRegister<Logic_And>::rec, recOR = LogicRegister<Logic_Or>::rec,
					   recXOR = LogicRegister<Logic_Xor>::rec, recNOR = LogicRegister<Logic_Nor>::rec;
	constexpr IopRecOp recANDI = LogicImmediate<Logic_And>::rec, recORI = LogicImmediate<Logic_Or>::rec,
					   recXORI = LogicImmediate<Logic_Xor>::rec;
	constexpr IopRecOp recBEQ = BranchEq<true>::rec, recBNE = BranchEq<false>::rec;
	constexpr IopRecOp recLB = loadNarrow<8, true>, recLH = loadNarrow<16, true>, recLBU = loadNarrow<8, false>,
					   recLHU = loadNarrow<16, false>;
	constexpr IopRecOp recSB = store<8>, recSH = store<16>, recSW = store<32>;

// Every name in an opcode list needs a matching rec name above, or the tables do not compile.
#define IOP_REC_PUT(index, name, ...) table[index] = rec##name;
#define IOP_REC_TABLE(size, list) r3000MakeTable<IopRecOp, size>(unknown, [](auto& table) { list(IOP_REC_PUT) })

	// Six bits select one of 64 entries here and five bits one of 32 in the next two, so no
	// instruction word can index past a table.
	constexpr auto specialTable = IOP_REC_TABLE(64, R3000_SPECIAL_OPS);
	constexpr auto regimmTable = IOP_REC_TABLE(32, R3000_REGIMM_OPS);
	constexpr auto cop0Table = IOP_REC_TABLE(32, R3000_COP0_OPS);

	void recSPECIAL() { specialTable[iopRegs.code & 63](); }
	void recREGIMM() { regimmTable[fieldRt()](); }
	void recCOP0() { cop0Table[fieldRs()](); }
} // namespace

const std::array<IopRecOp, 64> iopRecPrimaryTable = IOP_REC_TABLE(64, R3000_PRIMARY_OPS);

#undef IOP_REC_TABLE
#undef IOP_REC_PUT

// ---- runtime routines called by translated code ----

uint32_t KV_FASTCALL iopRecMemRead8(uint32_t addr)
{
	return CallGuarded([addr] { return uint32_t(iopMemRead8(addr)); });
}
uint32_t KV_FASTCALL iopRecMemRead16(uint32_t addr)
{
	return CallGuarded([addr] { return uint32_t(iopMemRead16(addr)); });
}
uint32_t KV_FASTCALL iopRecMemRead32(uint32_t addr)
{
	return CallGuarded([addr] { return iopMemRead32(addr); });
}
void KV_FASTCALL iopRecMemWrite8(uint32_t addr, uint32_t v)
{
	// Only the low byte is written: a register holding 0x12345678 stores 0x78.
	CallGuarded([addr, v] { iopMemWrite8(addr, uint8_t(v)); });
}
void KV_FASTCALL iopRecMemWrite16(uint32_t addr, uint32_t v)
{
	CallGuarded([addr, v] { iopMemWrite16(addr, uint16_t(v)); });
}
void KV_FASTCALL iopRecMemWrite32(uint32_t addr, uint32_t v)
{
	CallGuarded([addr, v] { iopMemWrite32(addr, v); });
}
void KV_FASTCALL iopRecException(uint32_t code, uint32_t inDelaySlot)
{
	CallGuarded([code, inDelaySlot] { iopException(code, inDelaySlot != 0); });
}
void KV_FASTCALL iopRecCheckInterrupts() { CallGuarded(iopCheckInterrupts); }
void KV_FASTCALL iopRecEventTest() { CallGuarded(iopEventTest); }
int32_t KV_FASTCALL iopRecImportExec(const char* libName, uint32_t index)
{
	// The emitted hook tests the result against 0: any other value sends it to the dispatcher,
	// while 0 lets the block go on.
	return CallGuarded([libName, index] { return int32_t(iopImportExec(libName, uint16_t(index))); });
}
