// Random 2048-byte sector reads from a gzip-indexed image against the same
// plain image, with the decompressed-chunk cache warm. The goal is at least
// half the plain image's rate: compare the two items_per_second figures.

#include "cdvd/FlatImageReader.h"
#include "cdvd/GzipImageReader.h"

#include "support/ConsoleCapture.h"
#include "support/GzipImageFiles.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
	const uint32_t ImageBlocks = 16384; // 32 MB

	struct BenchImages
	{
		KvTest::TempFolder folder;
		std::string plain, gzip;

		BenchImages()
		{
			const std::vector<uint8_t> image = KvTest::MakeCompressibleImage(ImageBlocks);
			plain = folder.Write("bench.iso", image);
			gzip = folder.File("bench.iso.gz");
			KvTest::WriteGzipFile(gzip, image);
		}
	};

	const BenchImages& Images()
	{
		static BenchImages images;
		return images;
	}

	template <typename Reader>
	void BM_RandomSectorReads(benchmark::State& state, const std::string& (*pathOf)(const BenchImages&))
	{
		KvTest::ConsoleCapture quiet;
		Reader reader;
		if (!reader.Open(wxString::FromUTF8(pathOf(Images()))))
		{
			state.SkipWithError("cannot open the image");
			return;
		}
		std::vector<uint8_t> sector(2048);
		// Warm: every block once, in order.
		for (uint32_t lsn = 0; lsn < ImageBlocks; ++lsn)
			reader.ReadSync(sector.data(), lsn, 1);

		std::mt19937 random(7);
		for (auto _ : state)
		{
			if (reader.ReadSync(sector.data(), random() % ImageBlocks, 1) != 2048)
			{
				state.SkipWithError("read failed");
				break;
			}
			benchmark::DoNotOptimize(sector.data());
		}
		state.SetItemsProcessed(state.iterations());
		state.SetBytesProcessed(state.iterations() * 2048);
	}

	const std::string& PlainPath(const BenchImages& images) { return images.plain; }
	const std::string& GzipPath(const BenchImages& images) { return images.gzip; }

	void BM_PlainImage(benchmark::State& state) { BM_RandomSectorReads<FlatImageReader>(state, PlainPath); }
	void BM_GzipImage(benchmark::State& state) { BM_RandomSectorReads<GzipImageReader>(state, GzipPath); }
	BENCHMARK(BM_PlainImage);
	BENCHMARK(BM_GzipImage);
} // namespace
