#pragma once

// A CPU with the register categories of the EE (GPR, CP0, CP1 as floats,
// CP2f, CP2i, with their names and sizes) or of the IOP (only GPR, 32 bits),
// whose register file is a plain array; the pc is GPR 32. Sizes can be
// changed per category, to give one the 64 bits no real CPU has.

#include "support/FakeDebugInterface.h"

#include <cstring>

namespace KvTest
{
	class FakeRegisterCpu : public FakeDebugInterface
	{
	public:
		static constexpr int MaxRegisters = 35;

		explicit FakeRegisterCpu(bool ee)
			: m_ee(ee)
		{
			if (!ee)
				sizes[EECAT_GPR] = 32;
		}

		int sizes[EECAT_COUNT] = {128, 32, 32, 128, 32};
		u128 file[EECAT_COUNT][MaxRegisters] = {};

		int GetRegisterCategoryCount() override { return m_ee ? EECAT_COUNT : 1; }
		const char* GetRegisterCategoryName(uint32_t c) override { return Real().GetRegisterCategoryName(c); }
		int GetRegisterSize(uint32_t c) override { return Has(c) ? sizes[c] : 0; }
		int GetRegisterCount(uint32_t c) override { return Real().GetRegisterCount(c); }
		RegisterType GetRegisterType(uint32_t c) override { return Real().GetRegisterType(c); }
		const char* GetRegisterName(uint32_t c, uint32_t n) override { return Real().GetRegisterName(c, n); }
		u128 GetRegister(uint32_t c, uint32_t n) override { return Has(c) && n < MaxRegisters ? file[c][n] : u128{}; }
		void SetRegister(uint32_t c, uint32_t n, u128 v) override
		{
			if (Has(c) && n < MaxRegisters)
				file[c][n] = v;
		}
		wxString GetRegisterString(uint32_t c, uint32_t n) override
		{
			const u128 v = GetRegister(c, n);
			float f = 0;
			std::memcpy(&f, &v.UL[0], sizeof(f));
			return wxString::Format(L"%f", double(f));
		}
		uint32_t GetPc() override { return file[EECAT_GPR][32].UL[0]; }
		void SetPc(uint32_t v) override { file[EECAT_GPR][32] = {}, file[EECAT_GPR][32].UL[0] = v; }

	private:
		bool Has(uint32_t c) { return c < uint32_t(GetRegisterCategoryCount()); }
		DebugInterface& Real() { return m_ee ? static_cast<DebugInterface&>(eeDebug) : iopDebug; }

		bool m_ee;
	};
} // namespace KvTest
