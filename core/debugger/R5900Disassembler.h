#pragma once

// The debugger's R5900 disassembler: one instruction word and its address
// become one line of assembly text ("addiu\tsp, sp, 0xFFF0"). It walks the
// EE core's own opcode records, whose disassemble slots hold the routines
// declared here; the IOP's R3000A words go through the same tables.
//
// The routines take only the output text and read the word and its address
// from the module state below. That state is per thread, so the core
// thread's trace output and the GUI's views can disassemble at the same time.

#include "debugger/Cop2MacroDisassembler.h"
#include "ee/R5900OpcodeTables.h"

#include <cstdint>
#include <string>

// Appends the text of one instruction (no newline).
void r5900DisassembleWord(std::string& output, uint32_t word, uint32_t address);

// The word being disassembled and its address.
extern thread_local uint32_t r5900DisasmWord;
extern thread_local uint32_t r5900DisasmPc;

// Appends "->$0x%08X" of a branch or jump target.
void r5900AppendTarget(std::string& output, uint32_t target);

// The fields of r5900DisasmWord that the routines print.
namespace DisasmField
{
	inline uint32_t Rs() { return (r5900DisasmWord >> 21) & 31; }
	inline uint32_t Rt() { return (r5900DisasmWord >> 16) & 31; }
	inline uint32_t Rd() { return (r5900DisasmWord >> 11) & 31; }
	inline uint32_t Sa() { return (r5900DisasmWord >> 6) & 31; }
	inline uint32_t Funct() { return r5900DisasmWord & 63; }
	inline uint32_t Imm() { return r5900DisasmWord & 0xFFFF; }
	// Address + 4 + 4 x the signed offset, in 32-bit arithmetic.
	inline uint32_t BranchTarget() { return r5900DisasmPc + 4 + uint32_t(int32_t(int16_t(Imm()))) * 4; }
} // namespace DisasmField

// Register names by 5-bit field, and the PMFHL/PMTHL suffixes by sa.
extern const char* const disasmGprNames[32];
extern const char* const disasmCop0Names[32];
extern const char* const disasmFprNames[32];
extern const char* const disasmFcrNames[32];
extern const char* const disasmVfNames[32];
extern const char* const disasmViNames[32];
extern const char* const disasmPmfhlFormats[5];

// The disassemble routine of every final opcode record, by record name.
namespace R5900Disasm
{
#define KV_DISASM_DECLARE_OP(name, attributes) void name(std::string& output);
	KV_EE_BRANCH_OPS(KV_DISASM_DECLARE_OP)
	KV_EE_INTEGER_OPS(KV_DISASM_DECLARE_OP)
	KV_EE_LOADSTORE_OPS(KV_DISASM_DECLARE_OP)
	KV_EE_MMI_OPS(KV_DISASM_DECLARE_OP)
	KV_EE_COP0_OPS(KV_DISASM_DECLARE_OP)
	KV_EE_FPU_OPS(KV_DISASM_DECLARE_OP)
	KV_EE_CACHE_OPS(KV_DISASM_DECLARE_OP)
	KV_DISASM_DECLARE_OP(LQC2, )
	KV_DISASM_DECLARE_OP(SQC2, )
	KV_EE_UNKNOWN_OPS(KV_DISASM_DECLARE_OP)
#undef KV_DISASM_DECLARE_OP

	// COP2 has no sub-table records: its routine decodes the rest itself.
	inline constexpr void (*COP2)(std::string& output) = cop2MacroDisassemble;
} // namespace R5900Disasm
