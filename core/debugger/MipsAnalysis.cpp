/*
 * Answers, for one instruction, where it would go and what memory it would touch, using the
 * registers as they stand now. AnalyzeMipsOpcode fills in the CPU, address and opcode, which both
 * analysis methods read, then tries the branch analysis, then the memory analysis, and stops at
 * the first that accepts the opcode. What is left goes through a switch for system calls, simple
 * address arithmetic and ERET. Fields that no step sets keep the zero they start with.
 */
#include "debugger/MipsAnalysis.h"

#include "debugger/DebugInterface.h"
#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"

namespace
{
	uint32_t Rs(uint32_t op) { return (op >> 21) & 31; }
	uint32_t Rt(uint32_t op) { return (op >> 16) & 31; }
	uint32_t Imm(uint32_t op) { return uint32_t(int32_t(int16_t(op & 0xFFFF))); }

	uint32_t RegisterValue(DebugInterface* cpu, uint32_t reg) { return cpu->GetRegister(0, reg).UL[0]; }

	// Compares as signed 32-bit values. The conditions against zero ignore rt, so the caller can
	// pass whatever register that field happens to select.
	bool ConditionMet(EeCondition condition, int32_t rs, int32_t rt)
	{
		switch (condition)
		{
			case EeCondition::Eq: return rs == rt;
			case EeCondition::Ne: return rs != rt;
			case EeCondition::Lez: return rs <= 0;
			case EeCondition::Gtz: return rs > 0;
			case EeCondition::Ltz: return rs < 0;
			case EeCondition::Gez: return rs >= 0;
			case EeCondition::None: break;
		}
		return false;
	}

	// The accesses the analysis reports: the GPR loads and stores but the
	// doubleword-unsigned and quadword ones, no coprocessor's.
	bool IsAnalysedAccess(EeOp op)
	{
		switch (op)
		{
			case EeOp::LWU:
			case EeOp::LQ:
			case EeOp::SQ:
			case EeOp::LWC1:
			case EeOp::SWC1:
			case EeOp::LQC2:
			case EeOp::SQC2:
			case EeOp::UndefinedSdc1: return false;
			// An op with no access width is not a load or store. Past this test the size,
			// accessBits / 8, comes from a nonzero width.
			default: return eeAttributesOf(op).accessBits != 0;
		}
	}
} // namespace

bool MipsOpcodeInfo::AnalyzeBranch()
{
	const EeOpAttributes& op = eeAttributesOf(opcode);
	if (!eeHasDelaySlot(op.flow))
		return false;
	const int32_t rs = int32_t(RegisterValue(cpu, Rs(opcode)));
	const int32_t rt = int32_t(RegisterValue(cpu, Rt(opcode)));
	isBranch = true;
	isLinkedBranch = op.link;
	switch (op.flow)
	{
		case EeFlow::JumpRegister:
			isBranchToRegister = true;
			branchRegister = Rs(opcode);
			branchTarget = uint32_t(rs);
			break;
		case EeFlow::Jump:
			branchTarget = (address & 0xF0000000) | ((opcode << 2) & 0x0FFFFFFF);
			break;
		default:
			isConditional = true;
			conditionMet = ConditionMet(op.condition, rs, rt);
			// The offset counts instructions from the one after the branch: at 0x00100000 an
			// immediate of 3 gives 0x00100010, and 0xFFFF (-1) gives the branch itself.
			branchTarget = address + 4 + Imm(opcode) * 4;
			break;
	}
	return true;
}

bool MipsOpcodeInfo::AnalyzeMemoryAccess()
{
	const EeOp op = eeOpOf(opcode);
	if (!IsAnalysedAccess(op))
		return false;
	const EeOpAttributes& access = eeAttributesOf(op);
	// For a 4-byte left access the adjustment is -3, so a computed address of 0x1003 is reported
	// as 0x1000.
	const uint32_t size = access.accessBits / 8;
	// A left access names the last byte of its data.
	const int32_t adjustment = access.align == EeAlign::Left ? 1 - int32_t(size) : 0;
	isDataAccess = true;
	dataSize = size;
	dataAddress = RegisterValue(cpu, Rs(opcode)) + Imm(opcode) + uint32_t(adjustment);
	hasRelevantAddress = true;
	relevantAddress = dataAddress;
	return true;
}

MipsOpcodeInfo AnalyzeMipsOpcode(DebugInterface* cpu, uint32_t address)
{
	MipsOpcodeInfo info = {};
	// The address is checked before Read32. A caller can recognise this early return by the null
	// cpu.
	if (!cpu || !cpu->IsValidAddress(address))
		return info;
	info.cpu = cpu;
	info.address = address;
	info.opcode = cpu->Read32(address);
	if (info.AnalyzeBranch() || info.AnalyzeMemoryAccess())
		return info;

	const uint32_t op = info.opcode;
	const uint32_t rs = RegisterValue(cpu, Rs(op)), rt = RegisterValue(cpu, Rt(op));
	switch (eeOpOf(op))
	{
		case EeOp::SYSCALL:
			info.isSyscall = true;
			info.branchTarget = 0x80000180;
			break;
		case EeOp::ADD:
		case EeOp::ADDU: info.hasRelevantAddress = true, info.relevantAddress = rs + rt; break;
		case EeOp::SUB:
		case EeOp::SUBU: info.hasRelevantAddress = true, info.relevantAddress = rs - rt; break;
		case EeOp::ADDI:
		case EeOp::ADDIU:
			info.hasRelevantAddress = true;
			// Imm is sign-extended and the sum wraps at 32 bits: 0x00200000 with immediate 0xFFF0
			// gives 0x001FFFF0.
			info.relevantAddress = rs + Imm(op);
			break;
		case EeOp::ERET:
			// ERET returns through the EE's own COP0, by its ERL bit.
			info.isBranch = true;
			info.branchTarget = (cpuRegs.CP0.Status & 4) ? cpuRegs.CP0.ErrorPC : cpuRegs.CP0.EPC;
			break;
		default: break;
	}
	return info;
}
