#pragma once

// What every exit of the program must leave, as the exit tables check it: the
// program ended by the request within the time, with the status expected, and
// each settings file it wrote is whole (lines of groups and keys, the last one
// ended, no temporary file of a save left beside it).

#include "support/gui/RunKolvo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace KvTest
{
	inline const char* ExitRequestName(ExitRequest request)
	{
		switch (request)
		{
			case ExitRequest::Sigterm: return "Sigterm";
			case ExitRequest::Sigint: return "Sigint";
			case ExitRequest::CloseBox: return "CloseBox";
			case ExitRequest::ExitCommand: return "Exit";
			case ExitRequest::SigtermThenSigint: return "SigtermThenSigint";
		}
		return "?";
	}

	// Empty when the settings file at path is whole (or, with mayBeMissing,
	// absent). A file the test damaged keeps the user's lines as they were:
	// without checkLines only its end and the temporary files are looked at.
	inline std::string SettingsFileProblem(const std::filesystem::path& path, bool mayBeMissing = false, bool checkLines = true)
	{
		std::error_code error;
		if (!std::filesystem::exists(path, error))
			return mayBeMissing ? std::string() : path.string() + " is missing";
		if (!std::filesystem::is_regular_file(path, error))
			return path.string() + " is no regular file";
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		const std::string all = text.str();
		if (!all.empty() && all.back() != '\n')
			return path.string() + " ends in the middle of a line";
		std::istringstream lines(all);
		std::string line;
		while (checkLines && std::getline(lines, line))
		{
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			if (line.empty() || line[0] == '#' || line[0] == ';' || (line[0] == '[' && line.back() == ']') ||
				line.find('=') != std::string::npos)
				continue;
			return path.string() + " holds a broken line: " + line;
		}
		// A save writes a temporary file beside the file and renames it over it.
		for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error))
		{
			const std::string name = entry.path().filename().string();
			const std::string base = path.filename().string();
			if (name != base && name.compare(0, base.size(), base) == 0)
				return "a save left " + entry.path().string();
		}
		return std::string();
	}

	// The run ended by its request within the time, with this status.
	inline void ExpectEndedByRequest(const KolvoRunResult& result, int status, const std::string& what)
	{
		ASSERT_TRUE(result.started) << what;
		EXPECT_TRUE(result.requested) << what << ": the request could not be made\n"
									  << result.err;
		EXPECT_TRUE(result.exited) << what << ": still running 10 s after the request\n"
								   << result.out << result.err;
		if (result.exited)
		{
			EXPECT_EQ(result.exitCode, status) << what << "\n"
											   << result.out << result.err;
		}
	}
} // namespace KvTest
