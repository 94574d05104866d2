// Guest memory as patches and cheats reach it: only through the memory maps.

#include "system/Patch.h"

#include "iop/IopMem.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"

namespace
{
	constexpr unsigned ReportedSkipsLimit = 50;
	// Counted over both processors, reads and writes together; after 50 warnings further skips are
	// silent.
	unsigned reportedSkips = 0;

	// Vsync patches repeat every frame: only the first skips are reported.
	bool Skip(const wchar_t* unit, uint32_t address)
	{
		if (reportedSkips < ReportedSkipsLimit)
		{
			++reportedSkips;
			Console.Warning(L"(Patch) Address %08X is outside the %s memory map; skipped.", address, unit);
		}
		return false;
	}

	class EeMemory final : public PatchMemory
	{
		static bool Mapped(uint32_t address, unsigned bytes)
		{
			// An access of at most 8 bytes touches at most two pages, so testing its first and
			// last byte covers it.
			return vtlbIsMappedAddress(address) && vtlbIsMappedAddress(address + bytes - 1);
		}

	public:
		bool Read(uint32_t address, unsigned bytes, uint64_t& value) override
		{
			// Cleared before the test, so a refused read hands back 0 and not the caller's old
			// value.
			value = 0;
			if (!Mapped(address, bytes))
				return Skip(L"EE", address);
			switch (bytes)
			{
				case 1: value = vtlbRead8(address); break;
				case 2: value = vtlbRead16(address); break;
				case 4: value = vtlbRead32(address); break;
				// Other widths would land here too, so callers must keep to 1, 2, 4 or 8.
				default: vtlbRead64(address, &value); break;
			}
			return true;
		}

		bool Write(uint32_t address, unsigned bytes, uint64_t value) override
		{
			if (!Mapped(address, bytes))
				return Skip(L"EE", address);
			switch (bytes)
			{
				case 1: vtlbWrite8(address, (uint8_t)value); break;
				case 2: vtlbWrite16(address, (uint16_t)value); break;
				case 4: vtlbWrite32(address, (uint32_t)value); break;
				default: vtlbWrite64(address, &value); break;
			}
			return true;
		}
	};

	// IOP patches reach the IOP's memory pages; its hardware registers are left alone.
	class IopMemory final : public PatchMemory
	{
	public:
		bool Read(uint32_t address, unsigned bytes, uint64_t& value) override
		{
			value = 0;
			// Eight-byte accesses are refused, as the widest IOP access here is 4 bytes; the
			// default case below relies on that.
			if (bytes > 4 || !iopMemReadPtr(address) || !iopMemReadPtr(address + bytes - 1))
				return Skip(L"IOP", address);
			switch (bytes)
			{
				case 1: value = iopMemRead8(address); break;
				case 2: value = iopMemRead16(address); break;
				default: value = iopMemRead32(address); break;
			}
			return true;
		}

		bool Write(uint32_t address, unsigned bytes, uint64_t value) override
		{
			// Asks for the write mapping, not the read one: an address that reads may still refuse
			// a write.
			if (bytes > 4 || !iopMemWritePtr(address) || !iopMemWritePtr(address + bytes - 1))
				return Skip(L"IOP", address);
			switch (bytes)
			{
				case 1: iopMemWrite8(address, (uint8_t)value); break;
				case 2: iopMemWrite16(address, (uint16_t)value); break;
				default: iopMemWrite32(address, (uint32_t)value); break;
			}
			return true;
		}
	};
} // namespace

PatchMemory& EePatchMemory()
{
	// Built on the first call and kept until exit, so the reference may be held; the object has no
	// data of its own.
	static EeMemory memory;
	return memory;
}

PatchMemory& IopPatchMemory()
{
	static IopMemory memory;
	return memory;
}
