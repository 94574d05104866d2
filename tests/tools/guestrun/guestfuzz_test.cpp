// Seeded guest programs of random instruction words with random base
// registers (every region of the address space, the top page, page ends,
// device windows) run through guestrun for a bounded number of cycles: each
// run must end through one of the runner's own exits (0, 1 or 2), never by a
// signal. Every seed runs on the EE interpreter and on the EE recompiler.
// The seeds are fixed; `--seeds=N` runs N seeds instead of the default, for a
// longer search.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
	constexpr unsigned Shards = 16;
	unsigned g_seedCount = 256;

	constexpr uint32_t TableMagic = 0x5A46564B;
	constexpr size_t RegisterWords = 31;
	constexpr size_t CodeWords = 512;
	constexpr const char* CycleBudget = "20000";

	const uint32_t InterestingAddresses[] = {
		0x00000000,
		0x00000FFC,
		0x00100000,
		0x01FFF000,
		0x01FFFFF0, // RAM and its end
		0x02000000,
		0x0FFFF000, // beyond RAM
		0x10000000,
		0x10003000,
		0x1000A000,
		0x1000F000,
		0x1000F180, // EE hardware
		0x11000000,
		0x11004000,
		0x11004FF0,
		0x11008000,
		0x1100C000,
		0x1100FFF0, // VU memories
		0x12000000,
		0x12001000,
		0x14000000,
		0x18000000,
		0x1A000000, // GS, DEV9, pages 18/1A
		0x1C000000,
		0x1F000000,
		0x1F400000,
		0x1F800000,
		0x1F801000,
		0x1F803000,
		0x1F808000,
		0x1F900000,
		0x1FC00000,
		0x1FFFF000,
		0x20000000,
		0x30000000,
		0x70000000,
		0x70003FF0,
		0x7FFFF000,
		0x7FFFFFFC,
		0x80000000,
		0x81FFFFF0,
		0xA0000000,
		0xB0000000,
		0xB1004FFE,
		0xBFC00000,
		0xC0000000,
		0xE0000000,
		0xFFFF8000,
		0xFFFFF000,
		0xFFFFFFFC,
		0xFFFFFFFF,
	};

	// Primary opcodes of loads, stores, branches, jumps and coprocessor ops,
	// so that memory and control flow are hit far more often than by chance.
	const uint32_t BiasedOpcodes[] = {
		0x01,
		0x02,
		0x03,
		0x04,
		0x05,
		0x06,
		0x07,
		0x10,
		0x11,
		0x12,
		0x14,
		0x15,
		0x16,
		0x17,
		0x1A,
		0x1B,
		0x1C,
		0x1E,
		0x1F,
		0x20,
		0x21,
		0x22,
		0x23,
		0x24,
		0x25,
		0x26,
		0x27,
		0x28,
		0x29,
		0x2A,
		0x2B,
		0x2C,
		0x2D,
		0x2E,
		0x2F,
		0x31,
		0x33,
		0x36,
		0x37,
		0x39,
		0x3E,
		0x3F,
		0x00,
		0x00,
		0x00,
	};

	std::vector<char> readFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	size_t findTable(const std::vector<char>& image)
	{
		for (size_t at = 0; at + 4 <= image.size(); at += 4)
		{
			uint32_t w;
			std::memcpy(&w, &image[at], 4);
			if (w == TableMagic)
				return at;
		}
		return std::string::npos;
	}

	uint32_t randomRegister(std::mt19937& rng)
	{
		const uint32_t pick = rng() % 8;
		if (pick == 0)
			return rng();
		const uint32_t base = InterestingAddresses[rng() % (sizeof(InterestingAddresses) / 4)];
		return base + (int32_t(rng() % 0x81) - 0x40); // a little either side
	}

	uint32_t randomInstruction(std::mt19937& rng)
	{
		const uint32_t w = rng();
		if (rng() % 2)
			return w;
		// A chosen primary opcode; short offsets keep branches and bases near.
		const uint32_t op = BiasedOpcodes[rng() % (sizeof(BiasedOpcodes) / 4)];
		const uint32_t fields = w & 0x03FFFFFF;
		return (op << 26) | (rng() % 4 ? (fields & 0x03FF00FF) | ((w >> 4) & 0x0F00) : fields);
	}

	// One program: registers and code from the seed, written beside the frame ROM.
	std::string writeProgram(const std::vector<char>& frame, size_t table, unsigned seed)
	{
		std::mt19937 rng(seed * 2654435761u + 1);
		std::vector<char> image = frame;
		for (size_t i = 0; i < RegisterWords; ++i)
		{
			const uint32_t v = randomRegister(rng);
			std::memcpy(&image[table + 4 + 4 * i], &v, 4);
		}
		for (size_t i = 0; i < CodeWords; ++i)
		{
			const uint32_t v = randomInstruction(rng);
			std::memcpy(&image[table + 4 * (1 + RegisterWords + i)], &v, 4);
		}
		char path[] = "/tmp/guestfuzz_XXXXXX";
		const int fd = mkstemp(path);
		if (fd < 0)
			return std::string();
		const bool ok = write(fd, image.data(), image.size()) == ssize_t(image.size());
		close(fd);
		if (!ok)
		{
			unlink(path);
			return std::string();
		}
		return path;
	}

	// The EE core (guestrun's --ee=) and the shard of the seeds.
	class GuestFuzz : public ::testing::TestWithParam<std::tuple<const char*, unsigned>>
	{
	};
} // namespace

TEST_P(GuestFuzz, RandomProgramsEndThroughTheRunnersExits)
{
	const std::vector<char> frame = readFile(std::string(KV_BUILD_DIR) + "/roms/fuzz.rom");
	const size_t table = findTable(frame);
	ASSERT_NE(table, std::string::npos) << "fuzz.rom has no register table";
	ASSERT_LE(table + 4 * (1 + RegisterWords + CodeWords), frame.size());

	const char* const eeCore = std::get<0>(GetParam());
	const unsigned shard = std::get<1>(GetParam());
	unsigned exits[3] = {};
	for (unsigned seed = shard; seed < g_seedCount; seed += Shards)
	{
		const std::string program = writeProgram(frame, table, seed);
		ASSERT_FALSE(program.empty());
		const std::string cmd = std::string(KV_BUILD_DIR) + "/bin/guestrun " + program + " --cycles " + CycleBudget + " --ee=" + eeCore + " >/dev/null 2>&1";
		const int status = std::system(cmd.c_str());
		// A shell reports a child's signal as exit 128 + n.
		const bool exited = WIFEXITED(status) && WEXITSTATUS(status) <= 2;
		if (!exited)
		{
			ADD_FAILURE() << "seed " << seed << " --ee=" << eeCore << ": guestrun ended with status " << status << " (program kept at "
						  << program << ")";
			continue;
		}
		++exits[WEXITSTATUS(status)];
		unlink(program.c_str());
	}
	std::printf("exits 0/1/2: %u %u %u\n", exits[0], exits[1], exits[2]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GuestFuzz,
	::testing::Combine(::testing::Values("interp", "rec"), ::testing::Range(0u, Shards)),
	[](const ::testing::TestParamInfo<GuestFuzz::ParamType>& info) {
		return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
	});

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	for (int i = 1; i < argc; ++i)
	{
		if (std::strncmp(argv[i], "--seeds=", 8) == 0)
			g_seedCount = unsigned(std::strtoul(argv[i] + 8, nullptr, 0));
	}
	return RUN_ALL_TESTS();
}
