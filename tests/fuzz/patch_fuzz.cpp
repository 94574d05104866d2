// Patch files: any bytes, read as the lines of a "*.tweno" file, load into
// the cheat table, which then applies (place 0 and 1) over a small fake
// memory through the extended-code engine. No access may leave the memory.

#include "system/Patch.h"

#include "support/FakePatchMemory.h"

#include "Utilities/Console.h"
#include "system/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
	void Quiet(const wxString&) {}
	void QuietColor(ConsoleColor) {}
	void QuietNewline() {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const ConsoleWriter quiet = {Quiet, Quiet, QuietColor, Quiet, QuietNewline, Quiet, 0};
	Console_SetActiveHandler(quiet);
	PatchTable::ClearCheats();
	extendedCodeState = ExtendedCodeState{};
	for (const wxString& line : SplitTextLines(reinterpret_cast<const char*>(data), size))
		ProcessCheatLine(line);
	if (cheatCount < 0 || cheatCount > MaxCheats)
		std::abort();

	KvTest::FakePatchMemory ee(0x00100000, 0x1000), iop(0x1000, 0x100);
	for (int round = 0; round < 2; ++round)
	{
		ApplyPatchEntries(cheatTable, cheatCount, 0, ee, iop);
		ApplyPatchEntries(cheatTable, cheatCount, 1, ee, iop);
	}
	return 0;
}
