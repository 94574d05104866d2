#pragma once

// The CPU providers of the zavedER recompiler, one per vector unit. The
// in-use count of the base is the reservation flag: only the Reserve that
// takes it from 0 to 1 sets the unit up, only the Shutdown that takes it
// back frees it.

#include "x86/zaveder/ZavedErState.h"

#include "vu/VUmicro.h"

class ZavedErRecompiler : public BaseVuCpuProvider
{
public:
	explicit ZavedErRecompiler(unsigned unit);

	// Throws what setting the unit up throws (Exception::HardwareDeficiency,
	// Exception::OutOfMemory); the provider is then unreserved again.
	void Reserve() override;
	void Shutdown() override;
	void Reset() override;
	// Runs the unit from TPC while its running bit is set; a run that ended
	// with an interrupt request raises the unit's INTC line once.
	void Execute(uint32_t cycles) override;
	void Step() override {}
	// Address and size do not matter: the next run searches its program again.
	void Clear(uint32_t address, uint32_t size) override;
	uint32_t GetCacheReserve() const override;
	void SetCacheReserve(uint32_t megabytes) override;

	bool IsReserved() const { return GetInUseCount() != 0; }
	ZavedErState& State() const { return zavedErUnits[unitIndex & 1]; }

protected:
	// VU1 lets its thread finish before its state is touched.
	virtual void WaitForVuThread() {}
};

class ZavedEr0Recompiler final : public ZavedErRecompiler
{
public:
	ZavedEr0Recompiler()
		: ZavedErRecompiler(0)
	{
	}
	~ZavedEr0Recompiler() override;

	const char* GetShortName() const override { return "dOV0"; }
	wxString GetLongName() const override { return L"zavedER0 Recompiler"; }
};

class ZavedEr1Recompiler final : public ZavedErRecompiler
{
public:
	ZavedEr1Recompiler()
		: ZavedErRecompiler(1)
	{
	}
	~ZavedEr1Recompiler() override;

	const char* GetShortName() const override { return "dOV1"; }
	wxString GetLongName() const override { return L"zavedER1 Recompiler"; }

protected:
	void WaitForVuThread() override;
};
