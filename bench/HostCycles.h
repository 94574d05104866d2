#pragma once

// Host cycles (rdtsc) around each measured run, per unit of guest work: over
// all runs, and for the fastest run, which a busy host's preemption leaves
// alone.

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstdint>
#include <string>

class HostCycleMeter
{
	uint64_t m_cycles = 0;
	uint64_t m_work = 0;
	double m_best = 0;

public:
	static uint64_t Now() { return __rdtsc(); }

	// One run from `start` until now that did `work` units.
	void Add(uint64_t start, uint64_t work) { AddCycles(Now() - start, work); }
	void AddCycles(uint64_t cycles, uint64_t work)
	{
		m_cycles += cycles;
		m_work += work;
		const double perUnit = work ? double(cycles) / double(work) : 0;
		if (work && (m_best == 0 || perUnit < m_best))
			m_best = perUnit;
	}

	uint64_t Work() const { return m_work; }
	double PerUnit() const { return m_work ? double(m_cycles) / double(m_work) : 0; }

	// Counters "<name>" (all runs) and "<name>_best"; `rate` names the work per second.
	void Report(benchmark::State& state, const std::string& name, const std::string& rate) const
	{
		state.counters[name] = PerUnit();
		state.counters[name + "_best"] = m_best;
		if (!rate.empty())
			state.counters[rate] = benchmark::Counter(double(m_work), benchmark::Counter::kIsRate);
	}
};
