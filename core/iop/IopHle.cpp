/*
 * Answers the calls that IOP code makes through import tables. A library name and an export index
 * are looked up in two static tables, one of reporting hooks and one of routines that stand in for
 * the call. Both kinds take their arguments from the IOP registers, and only the routine's result
 * decides whether the emulated module still runs. The formatted print and the write to descriptor
 * 1 both end in iopConsoleWrite, after Shift-JIS conversion.
 */
#include "iop/IopHle.h"

#include "iop/IopHostFs.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "settings/ShiftJis.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
	constexpr ConsoleColor IopConsoleColor = ConsoleColor::Yellow;
	constexpr ConsoleColor HookColor = ConsoleColor::Gray;
	constexpr uint32_t ImportTableStart = 0x41E00000;
	constexpr size_t LibNameLength = 8;
	constexpr size_t KprintfCapacity = 1023;
	// Width and precision beyond this would only pad past the output's end.
	constexpr unsigned long FieldLimit = KprintfCapacity;

	enum IopArgRegister : unsigned
	{
		RegV0 = 2,
		RegA0 = 4,
		RegA1 = 5,
		RegA2 = 6,
		RegA3 = 7,
		RegSp = 29,
		RegRa = 31,
	};

	uint32_t& reg(unsigned n) { return iopRegs.gpr[n]; }

	// Zero-terminated IOP text, cut at the end of the region it starts in.
	std::string readIopString(uint32_t addr)
	{
		const char* p = static_cast<const char*>(iopMemReadPtr(addr));
		if (!p)
			return std::string();
		return std::string(p, strnlen(p, iopMemReadSpan(addr)));
	}

	// The library name at an IOP address, read a byte at a time so that no
	// host read runs past the memory behind it.
	std::string readLibName(uint32_t addr)
	{
		// A name of exactly 8 characters has no terminator in IOP memory, so the loop ends on the
		// count or on the first zero byte.
		std::string name;
		for (size_t i = 0; i < LibNameLength; ++i)
		{
			const char c = char(iopMemRead8(addr + i));
			if (!c)
				break;
			name += c;
		}
		return name;
	}

	// Comparing at most 8 bytes lets libName point straight into an import table, where a
	// full-length name runs on without a zero.
	bool libIs(const char* libName, const char* wanted) { return std::strncmp(libName, wanted, LibNameLength) == 0; }

	struct ImportEntry
	{
		const char* lib;
		uint16_t index;
		IopHleFn fn;
	};

	// Reads the name 12 bytes into the table that a0 points to, the same offset iopImportLibName
	// uses.
	int hookRegisterLibraryEntries()
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(HookColor, "RegisterLibraryEntries: %8.8s", readLibName(reg(RegA0) + 12).c_str());
		return 0;
	}

	int hookRegisterIntrHandler()
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(HookColor, "RegisterIntrHandler: intr %s, handler %x", iopInterruptName(reg(RegA0)), reg(RegA2));
		return 0;
	}

	int hookRegisterRpc()
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(HookColor, "sifcmd sceSifRegisterRpc: rpc_id %x", reg(RegA1));
		return 0;
	}

	const ImportEntry ServedCalls[] = {
		{"sysmem", 14, iopHleKprintf},
		{"ioman", 4, iopHostOpen},
		{"ioman", 5, iopHostClose},
		{"ioman", 6, iopHostRead},
		{"ioman", 7, iopHleWrite},
		{"ioman", 8, iopHostLseek},
	};

	const ImportEntry DebugHooks[] = {
		{"loadcore", 6, hookRegisterLibraryEntries},
		{"intrman", 4, hookRegisterIntrHandler},
		{"sifcmd", 17, hookRegisterRpc},
	};

	template <size_t N>
	IopHleFn findImport(const ImportEntry (&table)[N], const char* libName, uint16_t index)
	{
		// The cheap index test comes first, so names are compared only for entries whose index
		// already matches.
		for (const ImportEntry& e : table)
			if (e.index == index && libIs(libName, e.lib))
				return e.fn;
		return nullptr;
	}

	const char* const InterruptNames[32] = {
		"INT_VBLANK",
		"INT_GM",
		"INT_CDROM",
		"INT_DMA",
		"INT_RTC0",
		"INT_RTC1",
		"INT_RTC2",
		"INT_SIO0",
		"INT_SIO1",
		"INT_SPU",
		"INT_PIO",
		"INT_EVBLANK",
		"INT_DVD",
		"INT_PCMCIA",
		"INT_RTC3",
		"INT_RTC4",
		"INT_RTC5",
		"INT_SIO2",
		"INT_HTR0",
		"INT_HTR1",
		"INT_HTR2",
		"INT_HTR3",
		"INT_USB",
		"INT_EXTR",
		"INT_FWRE",
		"INT_FDMA",
		"INT_1A",
		"INT_1B",
		"INT_1C",
		"INT_1D",
		"INT_1E",
		"INT_1F",
	};

	// Appends one conversion to the print's output, formatted by the C
	// library with the guest's width and precision (each kept within the
	// output's capacity). `value` is the argument the conversion takes.
	template <typename T>
	void appendConversion(std::string& out, const std::string& flags, char conversion, T value)
	{
		// Past this test KprintfCapacity - out.size() is at least 1, so the subtraction below
		// cannot wrap around.
		if (out.size() >= KprintfCapacity)
			return;
		std::string spec = "%" + flags + conversion;
		char buffer[KprintfCapacity + 1];
		// snprintf returns the length the full text would have had, which can exceed the buffer,
		// hence the clamp. With 1000 characters already in out, a conversion padded to 1023 adds
		// only 23.
		const int n = std::snprintf(buffer, sizeof(buffer), spec.c_str(), value);
		if (n > 0)
			out.append(buffer, std::min<size_t>(size_t(n), std::min(sizeof(buffer) - 1, KprintfCapacity - out.size())));
	}

	// The digits and dots of a conversion with every number bounded; the
	// "l" size letters are dropped, as every argument is one 32-bit word.
	std::string boundedFlags(const std::string& raw)
	{
		std::string flags;
		for (size_t i = 0; i < raw.size();)
		{
			if (raw[i] == 'l')
			{
				++i;
				continue;
			}
			if (raw[i] == '.')
			{
				flags += raw[i++];
				continue;
			}
			size_t end = i;
			while (end < raw.size() && raw[end] >= '0' && raw[end] <= '9')
				++end;
			std::string digits = raw.substr(i, end - i);
			const size_t lead = digits.find_first_not_of('0');
			// Leading zeros are kept because a zero flag may be among them: "02000" becomes
			// "01023", while "08" stays as it is. The digit count is tested first, so std::stoul
			// never sees a number too long to convert and cannot throw.
			if (lead != std::string::npos && (digits.size() - lead > 4 || std::stoul(digits.substr(lead)) > FieldLimit))
				digits = digits.substr(0, lead) + std::to_string(FieldLimit);
			flags += digits;
			i = end;
		}
		return flags;
	}

	// Expands the format in one pass. Each conversion except "%%" and the unknown ones takes the
	// next 32-bit word from argAddr, which the lambda moves on by 4, so the order of nextArg calls
	// is the order of the guest's arguments.
	std::string formatKprintf(uint32_t formatAddr, uint32_t argAddr)
	{
		const std::string format = readIopString(formatAddr);
		std::string out;
		auto nextArg = [&argAddr] {
			const uint32_t v = iopMemRead32(argAddr);
			argAddr += 4;
			return v;
		};
		for (size_t i = 0; i < format.size() && out.size() < KprintfCapacity;)
		{
			if (format[i] != '%')
			{
				out += format[i++];
				continue;
			}
			size_t end = i + 1;
			while (end < format.size() && (format[end] == '.' || format[end] == 'l' || (format[end] >= '0' && format[end] <= '9')))
				++end;
			if (end >= format.size())
				break; // a percent sign without its conversion character
			const std::string flags = boundedFlags(format.substr(i + 1, end - i - 1));
			const char conversion = format[end];
			i = end + 1;
			switch (conversion)
			{
				case '%':
					out += '%';
					break;
				case 'd':
				case 'i':
				case 'o':
				case 'x':
				case 'X':
					appendConversion(out, flags, conversion, nextArg());
					break;
				case 'D': // the old upper-case forms of the same conversions
				case 'O':
					appendConversion(out, flags, char(conversion + ('a' - 'A')), nextArg());
					break;
				case 'p':
					// The 32-bit word is widened to a host pointer, since "%p" makes snprintf
					// fetch an argument of pointer size.
					appendConversion(out, flags, conversion, reinterpret_cast<void*>(uintptr_t(nextArg())));
					break;
				case 'c':
					appendConversion(out, flags, conversion, int(uint8_t(nextArg())));
					break;
				case 's':
					// The temporary string lives until the call has returned, so its c_str() stays
					// valid while it is formatted.
					appendConversion(out, flags, conversion, readIopString(nextArg()).c_str());
					break;
				case 'f':
				case 'F':
					appendConversion(out, flags, conversion, double(float(nextArg())));
					break;
				case 'e':
				case 'E':
				case 'g':
				case 'G':
				case 'a':
				case 'A':
					appendConversion(out, flags, conversion, double(nextArg()));
					break;
				default:
					break; // an unknown conversion is dropped with its flags and width
			}
		}
		if (out.size() > KprintfCapacity)
			out.resize(KprintfCapacity);
		return out;
	}
} // namespace

void iopConsoleWrite(const wxString& text)
{
	// The colour is changed and put back only when it differs, so the caller's colour survives the
	// write.
	const ConsoleColor old = Console.GetColor();
	if (old != IopConsoleColor)
		Console.SetColor(IopConsoleColor);
	Console.DoWrite(text);
	if (old != IopConsoleColor)
		Console.SetColor(old);
}

const char* iopImportLibName(uint32_t address)
{
	// The search stays inside the 2 MB segment of the stub, and the name
	// after a table start must lie inside it too.
	const uint32_t floor = address & ~IopRamMask;
	// The name starts 12 bytes into the table and takes 8, so a match must have 20 bytes left in
	// the segment; callers can then read the whole name through the returned pointer.
	const uint32_t nameEnd = 12 + LibNameLength;
	// Walks down one word at a time, starting with the word below the stub. The bound keeps a - 4
	// from falling under the segment's first word.
	for (uint32_t a = address & ~3u; a >= floor + 4;)
	{
		a -= 4;
		if (a - floor + nameEnd <= IopRamSize && iopMemRead32(a) == ImportTableStart)
			return static_cast<const char*>(iopMemReadPtr(a + 12));
	}
	return nullptr;
}

IopHleFn iopImportHle(const char* libName, uint16_t index)
{
	return findImport(ServedCalls, libName, index);
}

IopHleFn iopImportDebugHook(const char* libName, uint16_t index)
{
	return findImport(DebugHooks, libName, index);
}

int iopImportExec(const char* libName, uint16_t index)
{
	// The hook's result is dropped, so a hook cannot mark the call as served.
	if (IopHleFn hook = iopImportDebugHook(libName, index))
		hook();
	IopHleFn fn = iopImportHle(libName, index);
	return fn ? fn() : 0;
}

const char* iopInterruptName(uint32_t n)
{
	return n < 32 ? InterruptNames[n] : "INT_??";
}

int iopHleKprintf()
{
	// Storing a0-a3 in the 16 bytes at sp puts them directly below the caller's stack arguments.
	// The format is then at sp, the first value at sp + 4 and the fourth, passed on the stack, at
	// sp + 16, so the formatter can read them all as one array.
	const uint32_t sp = reg(RegSp);
	for (unsigned i = 0; i < 4; ++i)
		iopMemWrite32(sp + 4 * i, reg(RegA0 + i));
	iopRegs.pc = reg(RegRa);

	if (!ConsoleLogs.IOPout.IsActive())
		return 1;
	const std::string text = formatKprintf(reg(RegA0), sp + 4);
	// The length is passed along because "%c" with a zero argument puts a zero byte inside the
	// text.
	iopConsoleWrite(ShiftJisToUnicodeN(text.size(), text.c_str()));
	return 1;
}

int iopHleWrite()
{
	if (reg(RegA0) != 1)
		return iopHostWrite();
	const uint32_t buffer = reg(RegA1);
	const uint32_t count = reg(RegA2);
	if (ConsoleLogs.IOPout.IsActive())
	{
		if (const char* p = static_cast<const char*>(iopMemReadPtr(buffer)))
			iopConsoleWrite(ShiftJisToUnicodeN(std::min(count, iopMemReadSpan(buffer)), p));
	}
	// The full count is reported even when the log is off or the text was cut at the end of its
	// memory region, so the guest sees a complete write.
	reg(RegV0) = count;
	iopRegs.pc = reg(RegRa);
	return 1;
}
