// FastMemcpy against the C library's memcpy, below and above the size from
// which it streams past the cache.

#include "Utilities/MemcpyFast.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace
{
	template <void (*Copy)(void*, const void*, size_t)>
	void BM_Copy(benchmark::State& state)
	{
		const size_t size = static_cast<size_t>(state.range(0));
		// Both buffers are written in full here, so first-touch page faults fall outside the timed
		// loop.
		std::vector<unsigned char> src(size + 8, 0x5A), dst(size + 8);
		for (auto _ : state)
		{
			Copy(dst.data(), src.data(), size);
			// A compiler barrier: pending stores to reachable memory must be complete before the
			// next pass.
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
	}

	// std::memcpy returns void*, which does not match BM_Copy's void function parameter, so this
	// wrapper drops the result.
	void LibcCopy(void* d, const void* s, size_t n) { std::memcpy(d, s, n); }

	BENCHMARK_TEMPLATE(BM_Copy, FastMemcpy)->Arg(63)->Arg(1024)->Arg(2048)->Arg(64 << 10)->Arg(4 << 20);
	BENCHMARK_TEMPLATE(BM_Copy, LibcCopy)->Arg(63)->Arg(1024)->Arg(2048)->Arg(64 << 10)->Arg(4 << 20);

	void BM_MemBlocksDiffer(benchmark::State& state)
	{
		const size_t size = static_cast<size_t>(state.range(0));
		// Equal contents leave no difference to stop at early, so the byte count reported below
		// reflects the full size per pass.
		std::vector<unsigned char> a(size, 1), b(size, 1);
		for (auto _ : state)
			benchmark::DoNotOptimize(MemBlocksDiffer(a.data(), b.data(), size));
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
	}
	BENCHMARK(BM_MemBlocksDiffer)->Arg(64)->Arg(4096)->Arg(16384);
} // namespace
