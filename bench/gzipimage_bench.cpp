// Random 2048-byte sector reads from a gzip-indexed image against the same
// plain image, after one pass over every block. The goal is at least half
// the plain image's rate: compare the two items_per_second figures. The
// 32 MB image fits the decompressed-chunk cache; the 256 MB one does not,
// so its random reads decompress again.

#include "cdvd/FlatImageReader.h"
#include "cdvd/GzipImageReader.h"

#include "support/ConsoleCapture.h"
#include "support/GzipImageFiles.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
	struct BenchImages
	{
		KvTest::TempFolder folder;
		std::string plain, gzip;
		uint32_t blocks;

		explicit BenchImages(uint32_t blockCount)
			: blocks(blockCount)
		{
			const std::vector<uint8_t> image = KvTest::MakeCompressibleImage(blocks);
			plain = folder.Write("bench.iso", image);
			gzip = folder.File("bench.iso.gz");
			KvTest::WriteGzipFile(gzip, image);
		}
	};

	const BenchImages& CachedImages()
	{
		static BenchImages images(16384); // 32 MB
		return images;
	}

	const BenchImages& LargeImages()
	{
		static_assert(uint64_t(131072) * 2048 > GzipImageReader::CacheLimit, "larger than the cache");
		static BenchImages images(131072); // 256 MB
		return images;
	}

	template <typename Reader>
	void BM_RandomSectorReads(benchmark::State& state, const BenchImages& images, std::string BenchImages::*path)
	{
		KvTest::ConsoleCapture quiet;
		Reader reader;
		if (!reader.Open(wxString::FromUTF8(images.*path)))
		{
			state.SkipWithError("cannot open the image");
			return;
		}
		std::vector<uint8_t> sector(2048);
		// Every block once, in order: the cache holds what fits.
		for (uint32_t lsn = 0; lsn < images.blocks; ++lsn)
			reader.ReadSync(sector.data(), lsn, 1);

		std::mt19937 random(7);
		for (auto _ : state)
		{
			if (reader.ReadSync(sector.data(), random() % images.blocks, 1) != 2048)
			{
				state.SkipWithError("read failed");
				break;
			}
			benchmark::DoNotOptimize(sector.data());
		}
		state.SetItemsProcessed(state.iterations());
		state.SetBytesProcessed(state.iterations() * 2048);
	}

	void BM_PlainImage(benchmark::State& state) { BM_RandomSectorReads<FlatImageReader>(state, CachedImages(), &BenchImages::plain); }
	void BM_GzipImage(benchmark::State& state) { BM_RandomSectorReads<GzipImageReader>(state, CachedImages(), &BenchImages::gzip); }
	void BM_PlainImageLargerThanTheCache(benchmark::State& state) { BM_RandomSectorReads<FlatImageReader>(state, LargeImages(), &BenchImages::plain); }
	void BM_GzipImageLargerThanTheCache(benchmark::State& state) { BM_RandomSectorReads<GzipImageReader>(state, LargeImages(), &BenchImages::gzip); }
	BENCHMARK(BM_PlainImage);
	BENCHMARK(BM_GzipImage);
	BENCHMARK(BM_PlainImageLargerThanTheCache);
	BENCHMARK(BM_GzipImageLargerThanTheCache);
} // namespace
