#include "iop/IopHle.h"

#include "iop/IopMem.h"

#include "Utilities/Console.h"

namespace
{
	constexpr ConsoleColor IopConsoleColor = ConsoleColor::Yellow;
	constexpr uint32_t ImportTableStart = 0x41E00000;
} // namespace

void iopConsoleWrite(const wxString& text)
{
	const ConsoleColor old = Console.GetColor();
	if (old != IopConsoleColor)
		Console.SetColor(IopConsoleColor);
	Console.DoWrite(text);
	if (old != IopConsoleColor)
		Console.SetColor(old);
}

const char* iopImportLibName(uint32_t address)
{
	// The search stays inside the 2 MB segment of the stub.
	const uint32_t floor = address & ~IopRamMask;
	for (uint32_t a = address & ~3u; a >= floor + 4;)
	{
		a -= 4;
		if (iopMemRead32(a) == ImportTableStart)
			return static_cast<const char*>(iopMemReadPtr(a + 12));
	}
	return nullptr;
}

int iopImportExec(const char*, uint16_t)
{
	return 0;
}
