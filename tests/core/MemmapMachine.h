#pragma once

// The EE memory map as the VM host builds it: VU, IOP and EE reserves,
// committed, then the EE memory reset. One per test process.

#include "Hw.h"
#include "IopMem.h"
#include "Memory.h"
#include "VUmicro.h"
#include "vtlb.h"

#include "Utilities/PageFaultSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace MemmapTest
{
	// A BIOS file whose bytes are their offset's low byte, repeated.
	inline std::string WriteTestBios()
	{
		const std::string path = std::string(KV_BUILD_DIR) + "/memmap_test_bios.bin";
		std::vector<uint8_t> bytes(0x1000);
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = (uint8_t)(i * 7 + 1);
		FILE* f = std::fopen(path.c_str(), "wb");
		if (f)
		{
			std::fwrite(bytes.data(), 1, bytes.size(), f);
			std::fclose(f);
		}
		return path;
	}

	class Machine
	{
	public:
		VuMemoryReserve vu;
		IopMemoryReserve iop;
		EeMemoryReserve ee;

		Machine()
		{
			InstallPageFaultSource();
			eeBiosPathOverride = wxFileName(wxString::FromUTF8(WriteTestBios().c_str()));
			vu.Reserve(nullptr);
			iop.Reserve(nullptr);
			ee.Reserve((void*)EeMemoryPreferredBase);
			vu.Commit();
			iop.Commit();
			Reset();
		}

		void Reset()
		{
			vu.Reset();
			iop.Reset();
			ee.Reset();
			eeHwReset();
		}

		static Machine& Get()
		{
			static Machine machine;
			return machine;
		}
	};

	// The physical-map entry of a handler page.
	inline int32_t HandlerEntry(vtlbHandler id)
	{
		return (int32_t)(0x80000000u | id);
	}

	inline int32_t PhysicalEntry(uint32_t paddr)
	{
		return vtlbRecord.vtlbPhysicalSpaceMap[paddr >> VtlbPageBits];
	}

	// Records guest TLB misses instead of entering the exception.
	struct TlbMissRecorder
	{
		struct Miss
		{
			uint32_t addr;
			uint32_t code;
		};
		static inline std::vector<Miss>* s_misses = nullptr;
		std::vector<Miss> misses;
		void (*m_previous)(uint32_t, int32_t, uint32_t);

		static void record(uint32_t addr, int32_t, uint32_t code) { s_misses->push_back({addr, code}); }

		TlbMissRecorder()
			: m_previous(vtlbGuestTlbMiss)
		{
			s_misses = &misses;
			vtlbGuestTlbMiss = record;
		}
		~TlbMissRecorder()
		{
			vtlbGuestTlbMiss = m_previous;
			s_misses = nullptr;
		}
	};
} // namespace MemmapTest
