#pragma once

// A VU CPU provider whose every slot does nothing: the base of the tests'
// fake providers, which override only what they record.

#include "vu/VUmicro.h"

namespace KvTest
{
	class NullVuProvider : public BaseVuCpuProvider
	{
	public:
		explicit NullVuProvider(uint32_t unit = 0)
			: BaseVuCpuProvider(unit, false)
		{
		}

		const char* GetShortName() const override { return "null VU"; }
		wxString GetLongName() const override { return L"null VU provider"; }
		void Reserve() override {}
		void Shutdown() override {}
		void Reset() override {}
		void Execute(uint32_t) override {}
		void Clear(uint32_t, uint32_t) override {}
		uint32_t GetCacheReserve() const override { return 0; }
		void SetCacheReserve(uint32_t) override {}
	};
} // namespace KvTest
