// The recompilers' block list: inserting many blocks at descending,
// ascending and random start addresses (the descending order once moved
// every block per insert), and finding a block, as time per block.

#include "x86/RecBlockList.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
	enum Order
	{
		Descending,
		Ascending,
		Random,
	};

	void InsertBlocks(benchmark::State& state)
	{
		const Order order = Order(state.range(0));
		const uint32_t blocks = uint32_t(state.range(1));
		for (auto _ : state)
		{
			RecBlockArray list;
			std::mt19937 rng(144);
			for (uint32_t i = 0; i < blocks; ++i)
			{
				const uint32_t start = order == Descending ? 0x02000000 - 8 * i : order == Ascending ? 8 * i
																									 : 8 * (rng() % 0x400000);
				list.Insert(start, i);
			}
			benchmark::DoNotOptimize(list.Count());
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * blocks);
	}
	BENCHMARK(InsertBlocks)
		->ArgsProduct({{Descending, Ascending, Random}, {10000, 1000000}})
		->Unit(benchmark::kMillisecond);

	void FindBlock(benchmark::State& state)
	{
		RecBlockList list;
		for (uint32_t i = 0; i < uint32_t(state.range(0)); ++i)
			list.Add(8 * i, i);
		std::mt19937 rng(144);
		for (auto _ : state)
			benchmark::DoNotOptimize(list.FindIndex(8 * (rng() % uint32_t(state.range(0)))));
	}
	BENCHMARK(FindBlock)->Arg(10000)->Arg(1000000);
} // namespace
