// Register-immediate arithmetic, logic and set-less-than. Each instruction
// hands a fold and a run-time generator to recCompileImmOp; the generator
// works on the register file (bits 64-127 of rt are never touched). ADDI and
// DADDI share the generators of ADDIU and DADDIU: no overflow exception.

#include "x86/ee/EeRecImmediate.h"

#include "ee/R5900Fields.h"
#include "x86/ee/EeRecArith.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

namespace
{
	using EeField::Sext32;

	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }
	uint32_t Zimm() { return EeField::Imm(); }
	uint64_t Simm() { return uint64_t(EeField::Simm()); }

	void Add32Fold() { recConst(Rt()) = Sext32(recConstLo(Rs()) + uint32_t(Simm())); }

	void Add32Run(uint32_t)
	{
		const int rs = Rs(), rt = Rt();
		if (rt != rs)
		{
			recEmitAdd32Const(rt, rs, uint32_t(Simm()));
			return;
		}
		// In place (also for 0, which sign-extends the low word); the high
		// word is the result's sign from the flags.
		xADD.IndImm(recGprLo(rt), int32_t(Simm()));
		storeSignFlagToMem(recGprHi(rt));
	}

	void Add64Fold() { recConst(Rt()) = recConst(Rs()) + Simm(); }

	void Add64Run(uint32_t)
	{
		const int rs = Rs(), rt = Rt();
		if (rt != rs)
		{
			recEmitAdd64Const(rt, rs, Simm());
			return;
		}
		xADD.IndImm(recGprLo(rt), int32_t(Simm()));
		xADC.IndImm(recGprHi(rt), int32_t(Simm() >> 32));
	}

	// Operation numbers of the allocator's logical helpers: 0 AND, 1 OR, 2 XOR.
	template <int op>
	void LogicFold()
	{
		const uint64_t a = recConst(Rs()), k = Zimm();
		recConst(Rt()) = op == 0 ? a & k : op == 1 ? a | k
												   : a ^ k;
	}

	template <int op>
	void LogicRun(uint32_t)
	{
		const int rs = Rs(), rt = Rt();
		const uint32_t imm = Zimm();
		if (op == 0)
		{
			// Only AND clears the high word.
			if (imm == 0)
				xMovIndImm(recGprLo(rt), 0);
			else if (rt == rs)
				logicalOpIndImm(recGprLo(rt), int32_t(imm), op);
			else
			{
				xMovRegInd(EAX, recGprLo(rs));
				logicalOpRegImm(int32_t(imm), op);
				xMovIndReg(recGprLo(rt), EAX);
			}
			xMovIndImm(recGprHi(rt), 0);
			return;
		}
		if (rt == rs)
		{
			if (imm)
				logicalOpIndImm(recGprLo(rt), int32_t(imm), op);
			return;
		}
		xMovRegInd(EAX, recGprLo(rs));
		xMovRegInd(EDX, recGprHi(rs));
		if (imm == 0)
		{
			xMovIndReg(recGprLo(rt), EAX);
			xMovIndReg(recGprHi(rt), EDX);
			return;
		}
		logicalOpRegImm(int32_t(imm), op);
		xMovIndReg(recGprHi(rt), EDX);
		xMovIndReg(recGprLo(rt), EAX);
	}

	template <bool isSigned>
	void SltFold()
	{
		const uint64_t a = recConst(Rs()), k = Simm();
		recConst(Rt()) = isSigned ? int64_t(a) < int64_t(k) : a < k;
	}

	template <bool isSigned>
	void SltRun(uint32_t)
	{
		recEmitSetLessThanConst(Rt(), Rs(), Simm(), isSigned, false);
	}
} // namespace

void recADDI()
{
	recCompileImmOp(Add32Fold, Add32Run);
}
void recADDIU()
{
	recADDI();
}
void recDADDI()
{
	recCompileImmOp(Add64Fold, Add64Run);
}
void recDADDIU()
{
	recDADDI();
}
void recANDI()
{
	recCompileImmOp(LogicFold<0>, LogicRun<0>);
}
void recORI()
{
	recCompileImmOp(LogicFold<1>, LogicRun<1>);
}
void recXORI()
{
	recCompileImmOp(LogicFold<2>, LogicRun<2>);
}
void recSLTI()
{
	recCompileImmOp(SltFold<true>, SltRun<true>);
}
void recSLTIU()
{
	recCompileImmOp(SltFold<false>, SltRun<false>);
}

void recInstallImmediateTranslations()
{
	recTranslate({
		{EeOp::ADDI, recADDI},
		{EeOp::ADDIU, recADDIU},
		{EeOp::SLTI, recSLTI},
		{EeOp::SLTIU, recSLTIU},
		{EeOp::ANDI, recANDI},
		{EeOp::ORI, recORI},
		{EeOp::XORI, recXORI},
		{EeOp::DADDI, recDADDI},
		{EeOp::DADDIU, recDADDIU},
	});
}
