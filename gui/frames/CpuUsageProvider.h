#pragma once

// How busy the emulator's threads are, for the GS window's title: the CPU
// time the core thread "EE Core", the GS thread "MTGS", the VU1 thread "MTVU"
// and the calling (GUI) thread used, against the wall-clock time that passed,
// over the last three updates.

#include "gui/app/AppEventListeners.h"

#include <cstdint>
#include <memory>

class BaseCpuUsageProvider
{
public:
	virtual ~BaseCpuUsageProvider() = default;

	virtual bool IsImplemented() const = 0;
	virtual void UpdateStats() = 0;
	virtual int GetEEPercent() const = 0;
	virtual int GetGSPercent() const = 0;
	virtual int GetVUPercent() const = 0;
	virtual int GetUIPercent() const = 0;
};

// Where the sampler reads its times. Thread times are in 100 ns units, 0 for a
// thread that does not run; the wall clock counts ticks of TicksPerSecond.
class CpuUsageClocks
{
public:
	virtual ~CpuUsageClocks() = default;

	virtual uint64_t EETime() = 0;
	virtual uint64_t GSTime() = 0;
	virtual uint64_t VUTime() = 0;
	virtual uint64_t CallingThreadTime() = 0;
	virtual uint64_t WallTicks() = 0;
	virtual uint64_t TicksPerSecond() = 0;
};

// The program's threads and the monotonic clock.
class EmulatorThreadClocks : public CpuUsageClocks
{
public:
	uint64_t EETime() override;
	uint64_t GSTime() override;
	uint64_t VUTime() override;
	uint64_t CallingThreadTime() override;
	uint64_t WallTicks() override;
	uint64_t TicksPerSecond() override;
};

class CpuUsageSampler : public BaseCpuUsageProvider
{
public:
	struct Sample
	{
		uint64_t ee, gs, vu, ui; // thread times, 100 ns units
		uint64_t ticks;          // wall clock
	};
	static constexpr int SampleCount = 4;

	// Without clocks, the program's threads.
	explicit CpuUsageSampler(std::unique_ptr<CpuUsageClocks> clocks = nullptr);

	bool IsImplemented() const override { return true; }
	void UpdateStats() override;
	int GetEEPercent() const override { return m_eePercent; }
	int GetGSPercent() const override { return m_gsPercent; }
	int GetVUPercent() const override { return m_vuPercent; }
	int GetUIPercent() const override { return m_uiPercent; }

	// Fills the whole ring with the current times, so the next figures start from now.
	void Reset();

	const Sample& GetSample(int index) const { return m_samples[index & (SampleCount - 1)]; }

	// The share of elapsed that busy is, in percent; 0 when no time passed.
	static int Percent(uint64_t busy, uint64_t elapsed);
	// A wall-clock difference in 100 ns units, without overflow for any length.
	static uint64_t TicksTo100ns(uint64_t ticks, uint64_t ticksPerSecond);

private:
	class ResumeListener : public EventListener_CoreThread
	{
	public:
		explicit ResumeListener(CpuUsageSampler& owner)
			: m_owner(owner)
		{
		}

	protected:
		void OnCoreResumed() override { m_owner.Reset(); }

	private:
		CpuUsageSampler& m_owner;
	};

	void Take(Sample& sample);

	std::unique_ptr<CpuUsageClocks> m_clocks;
	ResumeListener m_listener;
	Sample m_samples[SampleCount];
	int m_writeIndex;
	int m_eePercent;
	int m_gsPercent;
	int m_vuPercent;
	int m_uiPercent;
};

// What the GS window holds: forwards to the sampler it creates.
class CpuUsageProvider : public BaseCpuUsageProvider
{
public:
	CpuUsageProvider();
	~CpuUsageProvider() override;

	bool IsImplemented() const override { return m_implementation->IsImplemented(); }
	void UpdateStats() override { m_implementation->UpdateStats(); }
	int GetEEPercent() const override { return m_implementation->GetEEPercent(); }
	int GetGSPercent() const override { return m_implementation->GetGSPercent(); }
	int GetVUPercent() const override { return m_implementation->GetVUPercent(); }
	int GetUIPercent() const override { return m_implementation->GetUIPercent(); }

private:
	std::unique_ptr<BaseCpuUsageProvider> m_implementation;
};
