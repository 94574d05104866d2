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
	// A BIOS file whose bytes are i * 7 + 1 at offset i. Each process writes its
	// own temporary file (ctest runs the cases as parallel processes, so a
	// shared file could be read while another case rewrites it) and removes it
	// when it ends.
	// The test BIOS: 4 KB where byte i is i * 7 + 1, but for its ROM
	// directory (the "RESET" entry is the first 0x800 bytes) after them.
	constexpr size_t TestBiosDirectory = 0x800;

	inline std::string WriteTestBios()
	{
		struct TempFile
		{
			std::string path;
			~TempFile()
			{
				if (!path.empty())
					std::remove(path.c_str());
			}
		};
		static TempFile bios;
		if (!bios.path.empty())
			return bios.path;

		char name[] = "/tmp/kv_memmap_bios_XXXXXX";
		const int fd = mkstemp(name);
		if (fd < 0)
			return std::string();
		bios.path = name;
		std::vector<uint8_t> code(TestBiosDirectory);
		for (size_t i = 0; i < code.size(); ++i)
			code[i] = (uint8_t)(i * 7 + 1);
		std::vector<uint8_t> bytes = KvTest::StandardBiosImage(code);
		for (size_t i = bytes.size(); i < 0x1000; ++i)
			bytes.push_back((uint8_t)(i * 7 + 1));
		const bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
		close(fd);
		return written ? bios.path : std::string();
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
			vu.Reserve();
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
