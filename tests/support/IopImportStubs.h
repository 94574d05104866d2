#pragma once

// Calls of IOP module exports through import stubs, as IOP modules make
// them: an import table (0x41E00000, the library name at +12) followed by
// `j x` + `addiu $0, $0, index` stubs, run by the IOP interpreter. The
// emulated function behind every stub is a `b .` at EmulatedFunction, and
// the caller's return address a `b .` at ReturnAddress, so the pc after the
// call tells a served call from one left to the module.

#include "support/IopTestMachine.h"

#include <cstring>
#include <map>
#include <string>

namespace IopTest
{
	class IopImportMachine : public IopMachine
	{
	protected:
		static constexpr uint32_t TablesBase = 0x80040000;
		static constexpr uint32_t TableStride = 0x1000;
		static constexpr uint32_t EmulatedFunction = 0x80003000;
		static constexpr uint32_t ReturnAddress = 0x80001000;
		static constexpr uint32_t StackTop = 0x80100000;
		static constexpr uint32_t BranchToSelf = 0x1000FFFF;

		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			status() = 0;
			setRam32(EmulatedFunction & IopRamMask, BranchToSelf);
			setRam32(ReturnAddress & IopRamMask, BranchToSelf);
			m_tables.clear();
		}

		// The address of the stub of (lib, index), written on first use.
		uint32_t stub(const std::string& lib, uint16_t index)
		{
			auto found = m_tables.find(lib);
			if (found == m_tables.end())
			{
				const uint32_t table = TablesBase + TableStride * uint32_t(m_tables.size());
				setRam32(table & IopRamMask, 0x41E00000);
				char name[8] = {};
				std::memcpy(name, lib.data(), std::min<size_t>(lib.size(), 8));
				std::memcpy(iopMem->Main + ((table + 12) & IopRamMask), name, 8);
				found = m_tables.emplace(lib, table).first;
			}
			const uint32_t at = found->second + 20 + 8 * index;
			setRam32(at & IopRamMask, 0x08000000 | ((EmulatedFunction & 0x0FFFFFFF) >> 2));
			setRam32((at + 4) & IopRamMask, 0x24000000 | index);
			return at;
		}

		// Calls the export with a0-a3; true when the emulator served it (the
		// call came back to the return address without the emulated function).
		bool call(const std::string& lib, uint16_t index, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0)
		{
			iopRegs.pc = stub(lib, index);
			iopRegs.gpr[4] = a0;
			iopRegs.gpr[5] = a1;
			iopRegs.gpr[6] = a2;
			iopRegs.gpr[7] = a3;
			iopRegs.gpr[29] = StackTop;
			iopRegs.gpr[31] = ReturnAddress;
			iopCpu->ExecuteBlock(16);
			EXPECT_TRUE(iopRegs.pc == ReturnAddress || iopRegs.pc == EmulatedFunction) << std::hex << iopRegs.pc;
			return iopRegs.pc == ReturnAddress;
		}

		static uint32_t v0() { return iopRegs.gpr[2]; }

		// Places zero-terminated text in IOP RAM; returns its IOP address.
		static uint32_t putString(uint32_t addr, const std::string& text)
		{
			std::memcpy(iopMem->Main + (addr & IopRamMask), text.c_str(), text.size() + 1);
			return addr;
		}

	private:
		std::map<std::string, uint32_t> m_tables;
	};
} // namespace IopTest
