// Integer loads and stores of every width, including the unaligned word and
// doubleword merges. Misaligned aligned-only accesses throw a host-side
// address error before touching memory; loads into r0 still read, because
// reads of hardware registers have side effects. A load whose access enters
// an exception leaves its target register as it was.

#include "ee/R5900CpuException.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"
#include "settings/Config.h"

#include <cstring>

using namespace EeField;

namespace
{
	uint32_t effectiveAddress() { return RsReg().UL[0] + uint32_t(Simm()); }

	uint32_t alignedAddress(uint32_t alignMask, bool store)
	{
		const uint32_t addr = effectiveAddress();
		if (addr & alignMask)
			throw R5900Exception::AddressError(addr, store);
		return addr;
	}

	uint32_t loadAddress(uint32_t alignMask) { return alignedAddress(alignMask, false); }
	uint32_t storeAddress(uint32_t alignMask) { return alignedAddress(alignMask, true); }

	// Loads into r0 land in the scratch slot.
	EeReg128& loadTarget() { return *eeRegisterSlot(Rt()); }

	// Merges of the unaligned forms; s is the byte offset inside the unit.
	// Masks keep the bytes that stay, the shift moves the incoming bytes.
	uint32_t mergeLWL(uint32_t reg, uint32_t mem, uint32_t s) { return (reg & (0x00FFFFFFu >> (8 * s))) | (mem << (24 - 8 * s)); }
	uint32_t mergeLWR(uint32_t reg, uint32_t mem, uint32_t s) { return (reg & ~(0xFFFFFFFFu >> (8 * s))) | (mem >> (8 * s)); }
	uint32_t mergeSWL(uint32_t reg, uint32_t mem, uint32_t s) { return (mem & uint32_t(0xFFFFFF00ull << (8 * s))) | (reg >> (24 - 8 * s)); }
	uint32_t mergeSWR(uint32_t reg, uint32_t mem, uint32_t s) { return (mem & ~(0xFFFFFFFFu << (8 * s))) | (reg << (8 * s)); }

	uint64_t mergeLDL(uint64_t reg, uint64_t mem, uint32_t s) { return (reg & (0x00FFFFFFFFFFFFFFull >> (8 * s))) | (mem << (56 - 8 * s)); }
	uint64_t mergeLDR(uint64_t reg, uint64_t mem, uint32_t s) { return (reg & ~(~0ull >> (8 * s))) | (mem >> (8 * s)); }
	uint64_t mergeSDL(uint64_t reg, uint64_t mem, uint32_t s)
	{
		const uint64_t keep = s == 7 ? 0 : 0xFFFFFFFFFFFFFF00ull << (8 * s);
		return (mem & keep) | (reg >> (56 - 8 * s));
	}
	uint64_t mergeSDR(uint64_t reg, uint64_t mem, uint32_t s) { return (mem & ~(~0ull << (8 * s))) | (reg << (8 * s)); }

	uint64_t read64(uint32_t addr)
	{
		uint64_t value;
		vtlbRead64(addr, &value);
		return value;
	}

	void write64(uint32_t addr, uint64_t value) { vtlbWrite64(addr, &value); }

	// The host address of an access that the virtual map sends straight to a
	// direct page (as vtlbReadN/vtlbWriteN would), else null: handler pages,
	// misses and the data-cache model take the vtlb functions.
	inline void* directHost(uint32_t addr)
	{
		const uint32_t host = addr + uint32_t(vtlbRecord.vtlbVirtualMap[addr >> VtlbPageBits]);
		if (int32_t(host) < 0 || EmuConfig.Cpu.Recompiler.EnableEECache)
			return nullptr;
		return reinterpret_cast<void*>(uintptr_t(host));
	}

	template <typename T>
	inline T load(uint32_t addr, T(KV_FASTCALL* vtlbRead)(uint32_t))
	{
		if (const void* p = directHost(addr))
		{
			T v;
			std::memcpy(&v, p, sizeof(T));
			return v;
		}
		return vtlbRead(addr);
	}

	template <typename T>
	inline void store(uint32_t addr, T value, void(KV_FASTCALL* vtlbWrite)(uint32_t, T))
	{
		if (void* p = directHost(addr))
			std::memcpy(p, &value, sizeof(T));
		else
			vtlbWrite(addr, value);
	}
} // namespace

namespace EeInterp
{
	namespace
	{
		// The loaded doubleword reaches rt's low half unless the access faulted.
		template <typename Load>
		void loadD0(Load load)
		{
			const EeAccessFaultWatch watch;
			const uint64_t value = load();
			if (!watch.Faulted())
				WriteD0(Rt(), value);
		}

		// The same for the loads that read straight into a buffer. A handler
		// that leaves the buffer (an unmapped page) leaves the register as it
		// was, never host stack bytes.
		template <typename T, typename Read>
		void loadInto(T& target, Read read)
		{
			const EeAccessFaultWatch watch;
			T value = target;
			read(&value);
			if (!watch.Faulted())
				target = value;
		}
	} // namespace

	void LB()
	{
		loadD0([] { return uint64_t(int64_t(int8_t(load(effectiveAddress(), vtlbRead8)))); });
	}
	void LBU()
	{
		loadD0([] { return uint64_t(load(effectiveAddress(), vtlbRead8)); });
	}
	void LH()
	{
		loadD0([] { return uint64_t(int64_t(int16_t(load(loadAddress(1), vtlbRead16)))); });
	}
	void LHU()
	{
		loadD0([] { return uint64_t(load(loadAddress(1), vtlbRead16)); });
	}
	void LW()
	{
		loadD0([] { return Sext32(load(loadAddress(3), vtlbRead32)); });
	}
	void LWU()
	{
		loadD0([] { return uint64_t(load(loadAddress(3), vtlbRead32)); });
	}
	void LD()
	{
		const uint32_t addr = loadAddress(7);
		if (const void* p = directHost(addr))
			std::memcpy(&loadTarget().UD[0], p, 8);
		else
			loadInto(loadTarget().UD[0], [addr](uint64_t* v) { vtlbRead64(addr, v); });
	}
	void LQ()
	{
		const uint32_t addr = effectiveAddress() & ~15u;
		loadInto(loadTarget(), [addr](EeReg128* v) { vtlbRead128(addr, v); });
	}

	void SB() { store(effectiveAddress(), RtReg().UC[0], vtlbWrite8); }
	void SH() { store(storeAddress(1), RtReg().US[0], vtlbWrite16); }
	void SW() { store(storeAddress(3), RtReg().UL[0], vtlbWrite32); }
	void SD()
	{
		const uint32_t addr = storeAddress(7);
		if (void* p = directHost(addr))
			std::memcpy(p, &RtReg().UD[0], 8);
		else
			vtlbWrite64(addr, &RtReg().UD[0]);
	}
	void SQ() { vtlbWrite128(effectiveAddress() & ~15u, &RtReg()); }

	void LWL()
	{
		const uint32_t addr = effectiveAddress();
		const EeAccessFaultWatch watch;
		const uint32_t mem = vtlbRead32(addr & ~3u);
		if (!watch.Faulted())
			WriteD0(Rt(), Sext32(mergeLWL(RtReg().UL[0], mem, addr & 3)));
	}

	void LWR()
	{
		const uint32_t addr = effectiveAddress();
		const EeAccessFaultWatch watch;
		const uint32_t mem = vtlbRead32(addr & ~3u);
		const uint32_t s = addr & 3;
		if (Rt() == 0 || watch.Faulted())
			return;
		const uint32_t merged = mergeLWR(RtReg().UL[0], mem, s);
		// Only a whole-word load (s = 0) sign-extends; otherwise the upper word stays.
		if (s == 0)
			RtReg().UD[0] = Sext32(merged);
		else
			RtReg().UL[0] = merged;
	}

	void LDL()
	{
		const uint32_t addr = effectiveAddress();
		const EeAccessFaultWatch watch;
		const uint64_t mem = read64(addr & ~7u);
		if (!watch.Faulted())
			WriteD0(Rt(), mergeLDL(RtReg().UD[0], mem, addr & 7));
	}

	void LDR()
	{
		const uint32_t addr = effectiveAddress();
		const EeAccessFaultWatch watch;
		const uint64_t mem = read64(addr & ~7u);
		if (!watch.Faulted())
			WriteD0(Rt(), mergeLDR(RtReg().UD[0], mem, addr & 7));
	}

	void SWL()
	{
		const uint32_t addr = effectiveAddress();
		const uint32_t mem = vtlbRead32(addr & ~3u);
		vtlbWrite32(addr & ~3u, mergeSWL(RtReg().UL[0], mem, addr & 3));
	}

	void SWR()
	{
		const uint32_t addr = effectiveAddress();
		const uint32_t mem = vtlbRead32(addr & ~3u);
		vtlbWrite32(addr & ~3u, mergeSWR(RtReg().UL[0], mem, addr & 3));
	}

	void SDL()
	{
		const uint32_t addr = effectiveAddress();
		const uint64_t mem = read64(addr & ~7u);
		write64(addr & ~7u, mergeSDL(RtReg().UD[0], mem, addr & 7));
	}

	void SDR()
	{
		const uint32_t addr = effectiveAddress();
		const uint64_t mem = read64(addr & ~7u);
		write64(addr & ~7u, mergeSDR(RtReg().UD[0], mem, addr & 7));
	}
} // namespace EeInterp
