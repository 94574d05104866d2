#include "debugger/MipsAnalysis.h"

#include "debugger/DebugInterface.h"
#include "ee/R5900.h"

namespace
{
	uint32_t Primary(uint32_t op) { return op >> 26; }
	uint32_t Rs(uint32_t op) { return (op >> 21) & 31; }
	uint32_t Rt(uint32_t op) { return (op >> 16) & 31; }
	uint32_t Funct(uint32_t op) { return op & 63; }
	uint32_t Imm(uint32_t op) { return uint32_t(int32_t(int16_t(op & 0xFFFF))); }

	uint32_t RegisterValue(DebugInterface* cpu, uint32_t reg) { return cpu->GetRegister(0, reg).UL[0]; }
} // namespace

bool MipsOpcodeInfo::AnalyzeBranch()
{
	if (opcode >= 0x60000000 || Primary(opcode) > 23)
		return false;
	const int32_t rs = int32_t(RegisterValue(cpu, Rs(opcode)));
	const int32_t rt = int32_t(RegisterValue(cpu, Rt(opcode)));
	enum Kind
	{
		None,
		Branch,
		Jump,
		JumpRegister
	} kind = None;
	bool met = false, link = false;
	switch (Primary(opcode))
	{
		case 0:
			if (Funct(opcode) == 8 || Funct(opcode) == 9)
				kind = JumpRegister, link = Funct(opcode) == 9;
			break;
		case 1:
			switch (Rt(opcode))
			{
				case 0:
				case 2:
				case 16:
				case 18: kind = Branch, met = rs < 0; break;
				case 1:
				case 3:
				case 17:
				case 19: kind = Branch, met = rs >= 0; break;
			}
			link = Rt(opcode) >= 16;
			break;
		case 2: kind = Jump; break;
		case 3: kind = Jump, link = true; break;
		case 4:
		case 20: kind = Branch, met = rs == rt; break;
		case 5:
		case 21: kind = Branch, met = rs != rt; break;
		case 6:
		case 22: kind = Branch, met = rs <= 0; break;
		case 7:
		case 23: kind = Branch, met = rs > 0; break;
	}
	if (kind == None)
		return false;
	isBranch = true;
	isLinkedBranch = link;
	switch (kind)
	{
		case JumpRegister:
			isBranchToRegister = true;
			branchRegister = Rs(opcode);
			branchTarget = uint32_t(rs);
			break;
		case Jump:
			branchTarget = (address & 0xF0000000) | ((opcode << 2) & 0x0FFFFFFF);
			break;
		default:
			isConditional = true;
			conditionMet = met;
			branchTarget = address + 4 + Imm(opcode) * 4;
			break;
	}
	return true;
}

bool MipsOpcodeInfo::AnalyzeMemoryAccess()
{
	uint32_t size = 0;
	int32_t adjustment = 0;
	switch (Primary(opcode))
	{
		case 26:
		case 44: size = 8, adjustment = -7; break;
		case 27:
		case 45:
		case 55:
		case 63: size = 8; break;
		case 32:
		case 36:
		case 40: size = 1; break;
		case 33:
		case 37:
		case 41: size = 2; break;
		case 34:
		case 42: size = 4, adjustment = -3; break;
		case 35:
		case 38:
		case 43:
		case 46: size = 4; break;
		default: return false;
	}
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
	if (!cpu || !cpu->IsValidAddress(address))
		return info;
	info.cpu = cpu;
	info.address = address;
	info.opcode = cpu->Read32(address);
	if (info.AnalyzeBranch() || info.AnalyzeMemoryAccess() || info.opcode >= 0x44000000)
		return info;

	const uint32_t op = info.opcode;
	const uint32_t rs = RegisterValue(cpu, Rs(op)), rt = RegisterValue(cpu, Rt(op));
	switch (Primary(op))
	{
		case 0:
			if (Funct(op) == 12)
			{
				info.isSyscall = true;
				info.branchTarget = 0x80000180;
			}
			else if (Funct(op) == 32 || Funct(op) == 33)
				info.hasRelevantAddress = true, info.relevantAddress = rs + rt;
			else if (Funct(op) == 34 || Funct(op) == 35)
				info.hasRelevantAddress = true, info.relevantAddress = rs - rt;
			break;
		case 8:
		case 9:
			info.hasRelevantAddress = true;
			info.relevantAddress = rs + Imm(op);
			break;
		case 16:
			if (Rs(op) == 16 && Funct(op) == 0x18)
			{
				// ERET returns through the EE's own COP0, by its ERL bit.
				info.isBranch = true;
				info.branchTarget = (cpuRegs.CP0.Status & 4) ? cpuRegs.CP0.ErrorPC : cpuRegs.CP0.EPC;
			}
			break;
	}
	return info;
}
