#pragma once

// A whole machine as the savestates see it: the program's VM host memory
// and CPU providers (the interpreters running), reset with a small self-made BIOS, and
// marked active. Scribble fills memory and registers with a pattern that
// depends on a seed, so a restored state can be told from the one it replaced.
// No test framework here: the fuzz entries and the benchmark use it too.

#include "ee/FPU.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "ee/R5900Interpreter.h"
#include "hw/Hw.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "memory/Memory.h"
#include "system/SysCoreThread.h"
#include "system/SysCpuProviderPack.h"
#include "system/VmHostMemory.h"
#include "vu/VUmicro.h"

#include "support/BiosImageFiles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace KvTest
{
	class SaveStateMachine
	{
	public:
		// withRecompilers false: no CPU provider pack, the interpreters only
		// (the fuzz entries, whose every load clears the execution caches).
		explicit SaveStateMachine(bool withRecompilers = true)
		{
			char name[] = "/tmp/kv_state_bios_XXXXXX";
			const int fd = mkstemp(name);
			if (fd >= 0)
			{
				m_bios = name;
				const std::vector<uint8_t> image = StandardBiosImage(std::vector<uint8_t>(0x800, 0));
				const bool ok = write(fd, image.data(), image.size()) == ssize_t(image.size());
				close(fd);
				(void)ok;
			}
			eeBiosPathOverride = wxFileName(wxString::FromUTF8(m_bios.c_str()));
			GetVmReserve().MapHostMemory();
			if (withRecompilers)
				m_providers.reset(new SysCpuProviderPack);
			Reset();
		}

		~SaveStateMachine()
		{
			m_providers.reset();
			InstallVmReserve(nullptr);
			if (!m_bios.empty())
				std::remove(m_bios.c_str());
		}

		SaveStateMachine(const SaveStateMachine&) = delete;
		SaveStateMachine& operator=(const SaveStateMachine&) = delete;

		void Reset()
		{
			if (m_providers)
				m_providers->ApplyConfig();
			eeCpuReset();
			eeCpu->Reset();
			iopCpu->Reset();
			interpCycleEighths = 0;
			GetCoreThread().MarkMachineRunning();
		}

		// Memory blocks and register files from the seed (the unit records
		// stay as the reset left them). Memory is laid out in 64 KB regions
		// of the kinds a running program leaves: zeros, instruction words,
		// text, tables of small numbers and (one in eight) random bytes.
		static void Scribble(uint32_t seed)
		{
			uint32_t x = seed * 2654435761u + 1;
			auto next = [&x] { return x = x * 1664525u + 1013904223u; };
			auto fill = [&next](void* block, size_t bytes) {
				static const char text[] = "the quick brown fox jumps over the lazy dog; ";
				uint8_t* p = static_cast<uint8_t*>(block);
				uint32_t kind = 0;
				for (size_t i = 0; i < bytes; i += 4)
				{
					if ((i & 0xFFFF) == 0)
						kind = next() >> 29;
					uint32_t word;
					switch (kind)
					{
						case 0:
						case 1: word = 0; break;
						case 2:
						case 3: word = 0x24020000u | ((next() >> 20) & 0x1F) << 16 | (next() >> 24); break; // addiu-like
						case 4: std::memcpy(&word, text + (i % 44), 4); break;
						case 5:
						case 6: word = (i >> 4) & 0xFF; break;
						default: word = next(); break;
					}
					std::memcpy(p + i, &word, 4);
				}
			};
			fill(eeMemBase->Main, sizeof(eeMemBase->Main));
			fill(eeMemBase->Scratch, sizeof(eeMemBase->Scratch));
			fill(iopMem->Main, sizeof(iopMem->Main));
			fill(VU0.microMemory, Vu0MemorySize);
			fill(VU0.dataMemory, Vu0MemorySize);
			fill(VU1.microMemory, Vu1MemorySize);
			fill(VU1.dataMemory, Vu1MemorySize);
			fill(cpuRegs.GPR, sizeof(cpuRegs.GPR));
			fill(iopRegs.gpr, sizeof(iopRegs.gpr));
			fill(fpuRegs.fpr, sizeof(fpuRegs.fpr));
			cpuRegs.pc = 0x00100000 + (seed & 0xFFF0);
		}

	private:
		std::string m_bios;
		std::unique_ptr<SysCpuProviderPack> m_providers;
	};
} // namespace KvTest
