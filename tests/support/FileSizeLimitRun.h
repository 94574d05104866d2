#pragma once

// Runs a built program in a forked child under a file-size limit (what
// "ulimit -f" sets), with SIGXFSZ at its default action as a shell gives
// it, so a write past the limit kills a program that does not ignore the
// signal. Optionally sends SIGTERM after a while, as a user's kill would.

#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KvTest
{
	struct LimitedRunResult
	{
		bool exited = false; // ended by itself (or after the SIGTERM) within the timeout
		int exitCode = -1;   // the exit status, or 128 + the signal that ended it
		std::string out;
		std::string err;
	};

	// env: variables set for the child on top of the test's own.
	inline LimitedRunResult RunWithFileSizeLimit(const std::vector<std::string>& argv, rlim_t limitBytes,
		int sigtermAfterMs = -1, int timeoutMs = 60000, const std::vector<std::pair<std::string, std::string>>& env = {})
	{
		TempDir io("kv_limited_run");
		const std::string outFile = io / "out", errFile = io / "err";
		const pid_t child = ::fork();
		if (child == 0)
		{
			const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			::dup2(out, 1);
			::dup2(err, 2);
			for (const auto& variable : env)
				::setenv(variable.first.c_str(), variable.second.c_str(), 1);
			std::signal(SIGXFSZ, SIG_DFL);
			const rlimit limit = {limitBytes, limitBytes};
			::setrlimit(RLIMIT_FSIZE, &limit);
			std::vector<char*> args;
			for (const std::string& arg : argv)
				args.push_back(const_cast<char*>(arg.c_str()));
			args.push_back(nullptr);
			::execv(args[0], args.data());
			::_exit(127);
		}
		LimitedRunResult result;
		if (child < 0)
			return result;
		const auto started = std::chrono::steady_clock::now();
		bool termSent = false;
		int status = 0;
		for (;;)
		{
			const int elapsed = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
			if (::waitpid(child, &status, WNOHANG) == child)
			{
				result.exited = true;
				break;
			}
			if (sigtermAfterMs >= 0 && !termSent && elapsed >= sigtermAfterMs)
			{
				::kill(child, SIGTERM);
				termSent = true;
			}
			if (elapsed >= timeoutMs)
			{
				::kill(child, SIGKILL);
				::waitpid(child, &status, 0);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
																						: -1;
		result.out = TempDir::read(outFile);
		result.err = TempDir::read(errFile);
		return result;
	}
} // namespace KvTest
