// Runs a fuzz entry once per file of the folders (or files) named on the
// command line, in name order, so the seed corpus and every crash input kept
// there run on each build. A failing input ends the process like any crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
	bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
	{
		FILE* f = std::fopen(path.c_str(), "rb");
		if (!f)
			return false;
		out.clear();
		uint8_t chunk[65536];
		size_t got;
		while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
			out.insert(out.end(), chunk, chunk + got);
		std::fclose(f);
		return true;
	}

	void CollectInputs(const std::string& path, std::vector<std::string>& inputs)
	{
		struct stat st;
		if (stat(path.c_str(), &st) != 0)
			return;
		if (!S_ISDIR(st.st_mode))
		{
			inputs.push_back(path);
			return;
		}
		DIR* dir = opendir(path.c_str());
		if (!dir)
			return;
		std::vector<std::string> names;
		while (dirent* e = readdir(dir))
		{
			if (e->d_name[0] != '.')
				names.push_back(e->d_name);
		}
		closedir(dir);
		std::sort(names.begin(), names.end());
		for (const std::string& n : names)
			CollectInputs(path + "/" + n, inputs);
	}
} // namespace

int main(int argc, char** argv)
{
	std::vector<std::string> inputs;
	for (int i = 1; i < argc; ++i)
		CollectInputs(argv[i], inputs);
	if (inputs.empty())
	{
		std::fprintf(stderr, "no fuzz inputs found\n");
		return 1;
	}
	std::vector<uint8_t> data;
	for (const std::string& path : inputs)
	{
		if (!ReadWholeFile(path, data))
		{
			std::fprintf(stderr, "cannot read %s\n", path.c_str());
			return 1;
		}
		std::fprintf(stderr, "running %s (%zu bytes)\n", path.c_str(), data.size());
		LLVMFuzzerTestOneInput(data.data(), data.size());
	}
	std::fprintf(stderr, "%zu inputs passed\n", inputs.size());
	return 0;
}
