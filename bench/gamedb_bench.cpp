// Loading "GameIndex.dbf": a record of many keys (each key is looked up
// through the record's hash while it loads, so the time grows with the count,
// not with its square), and an ordinary file of many small records with the
// heap it keeps, as bytes per byte of file.
//   BM_LoadRecordOfManyKeys/N: one record of N distinct keys, in milliseconds.
//   BM_LoadOrdinaryFile:       30,000 records of eight lines and a patch block;
//                              counters heap_per_file_byte (kept after the
//                              load) and peak_per_file_byte (resident peak during it).
//   BM_LoadLongLine/0, /1:     a record with one 16 MB key (0) or one 16 MB value (1):
//                              peak_per_file_byte as above.

#include "system/GameDatabase.h"

#include "Utilities/Console.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <string>

namespace
{
	void Quiet(const wxString&) {}
	void QuietColor(ConsoleColor) {}
	void QuietNewline() {}

	void SilenceConsole()
	{
		static const ConsoleWriter quiet = {Quiet, Quiet, QuietColor, Quiet, QuietNewline, Quiet, 0};
		Console_SetActiveHandler(quiet);
	}

	std::string ManyKeys(int count)
	{
		std::string text = "Serial = SLUS-00001\n";
		for (int i = 0; i < count; ++i)
			text += "Key" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
		return text;
	}

	std::string OrdinaryFile(int records)
	{
		std::string text = "-- Game database\n\n";
		for (int i = 0; i < records; ++i)
		{
			const std::string n = std::to_string(10000 + i);
			text += "Serial = SLUS-" + n + "\nName   = A game called number " + n +
				"\nRegion = NTSC-U\nCompat = 5\neeClampMode = 3\nvuClampMode = 2\nEETimingHack = 1\n"
				"[patches = 1234ABCD]\n  patch=1,EE,00100000,word,00000000\n[/patches]\n"
				"---------------------------------------------\n";
		}
		return text;
	}

	size_t HeapInUse()
	{
		const struct mallinfo2 info = mallinfo2();
		return info.uordblks + info.hblkhd;
	}

	// The process's peak resident size, in bytes, since the last ResetPeakResident.
	size_t PeakResident()
	{
		std::ifstream status("/proc/self/status");
		for (std::string line; std::getline(status, line);)
			if (line.compare(0, 6, "VmHWM:") == 0)
				return size_t(std::stoull(line.substr(6))) * 1024;
		return 0;
	}

	void ResetPeakResident()
	{
		std::ofstream("/proc/self/clear_refs") << "5";
	}
} // namespace

static void BM_LoadRecordOfManyKeys(benchmark::State& state)
{
	SilenceConsole();
	const std::string text = ManyKeys(int(state.range(0)));
	for (auto _ : state)
	{
		GameDatabase db;
		db.LoadFromBytes(text.data(), text.size());
		benchmark::DoNotOptimize(db.GameCount());
	}
}
BENCHMARK(BM_LoadRecordOfManyKeys)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

static void BM_LoadOrdinaryFile(benchmark::State& state)
{
	SilenceConsole();
	const std::string text = OrdinaryFile(30000);
	double perByte = 0, peakPerByte = 0;
	for (auto _ : state)
	{
		const size_t before = HeapInUse();
		ResetPeakResident();
		const size_t resident = PeakResident();
		GameDatabase db;
		db.LoadFromBytes(text.data(), text.size());
		perByte = double(HeapInUse() - before) / double(text.size());
		peakPerByte = double(PeakResident() - resident) / double(text.size());
		benchmark::DoNotOptimize(db.GameCount());
	}
	state.counters["heap_per_file_byte"] = perByte;
	state.counters["peak_per_file_byte"] = peakPerByte;
	state.counters["file_mb"] = double(text.size()) / (1 << 20);
}
BENCHMARK(BM_LoadOrdinaryFile)->Unit(benchmark::kMillisecond);

static void BM_LoadLongLine(benchmark::State& state)
{
	SilenceConsole();
	const std::string longText(16 << 20, 'k');
	const std::string text = "Serial = SLUS-00001\nName = A long line\n" +
		(state.range(0) == 0 ? longText + " = 1\n" : "Comment = " + longText + "\n");
	double peakPerByte = 0;
	for (auto _ : state)
	{
		ResetPeakResident();
		const size_t resident = PeakResident();
		{
			GameDatabase db;
			db.LoadFromBytes(text.data(), text.size());
			benchmark::DoNotOptimize(db.GameCount());
		}
		peakPerByte = double(PeakResident() - resident) / double(text.size());
	}
	state.counters["peak_per_file_byte"] = peakPerByte;
	state.counters["file_mb"] = double(text.size()) / (1 << 20);
}
BENCHMARK(BM_LoadLongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
