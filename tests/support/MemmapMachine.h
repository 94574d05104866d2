#pragma once

// The EE memory map as the VM host builds it: VU, IOP and EE reserves,
// committed, then the EE memory reset. One per test process.

#include "hw/Hw.h"
#include "iop/IopMem.h"
#include "memory/Memory.h"
#include "vu/VUmicro.h"
#include "memory/vtlb.h"

#include "Utilities/PageFaultSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "support/BiosImageFiles.h"

namespace MemmapTest
{
	// The test BIOS: 4 KB where byte i is i * 7 + 1, but for its ROM
	// directory (the "RESET" entry is the first 0x800 bytes) after them.
	constexpr size_t TestBiosDirectory = 0x800;

	// The path of the test BIOS. Each process writes its own temporary file
	// (ctest runs the cases as parallel processes, so a shared file could be
	// read while another case rewrites it) and removes it when it ends.
	std::string WriteTestBios();

	class Machine
	{
	public:
		VuMemoryReserve vu;
		IopMemoryReserve iop;
		EeMemoryReserve ee;

		Machine();
		void Reset();
		static Machine& Get();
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
		std::vector<Miss> misses;
		void (*m_previous)(uint32_t, int32_t, uint32_t);

		TlbMissRecorder();
		~TlbMissRecorder();
	};
} // namespace MemmapTest
