#pragma once

// The VU0 macro-instruction space under primary opcode 18, decoded by the
// "COP2" record's disassemble routine through four tables of its own.

#include <array>
#include <cstdint>
#include <string>

// One table entry: the routine that prints the operands in the entry's
// format (or decodes further through the next table), and the format.
struct Cop2MacroEntry
{
	void (*print)(std::string& output, const char* format);
	const char* format;
};

extern const std::array<Cop2MacroEntry, 32> cop2MacroRsTable;        // by rs (bits 21-25)
extern const std::array<Cop2MacroEntry, 4> cop2MacroBc2Table;        // by bits 16-17
extern const std::array<Cop2MacroEntry, 64> cop2MacroSpecial1Table;  // by funct
extern const std::array<Cop2MacroEntry, 128> cop2MacroSpecial2Table; // by fd x 4 + (funct AND 3)

// The disassemble routine of the record "COP2"; reads the disassembler's
// module state (r5900DisasmWord, r5900DisasmPc).
void cop2MacroDisassemble(std::string& output);

// The destination letters of r5900DisasmWord (bits 24, 23, 22, 21: x, y, z,
// w), in a per-thread buffer valid until the next call.
const char* vuDestMaskText();
