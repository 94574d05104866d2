// Standard output and error into the console. Each case runs in a child
// process whose own stdout and stderr point at files, so the runner's
// descriptors are never taken over; the child sends back what the console
// received and what it saw of its threads and files.
#include "gui/frames/PipeRedirection.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	struct ConsoleText
	{
		std::string text; // UTF-8
		int color;
	};

	// What a child reports: the console's writes and named facts.
	struct ChildReport
	{
		std::vector<ConsoleText> texts;
		std::map<std::string, std::string> facts;
		int exitStatus = -1;

		std::string AllText() const
		{
			std::string all;
			for (const ConsoleText& t : texts)
				all += t.text;
			return all;
		}
	};

	// The child's side of the report: records "T<color> <length>\n<bytes>" and "F<name>=<length>\n<bytes>".
	class ReportWriter
	{
	public:
		explicit ReportWriter(int fd)
			: m_fd(fd)
		{
		}

		void Texts(const KvTest::ConsoleCapture& capture)
		{
			for (const auto& line : capture.lines())
			{
				std::string text(line.text.utf8_str());
				if (!line.raw)
					text += "\n";
				Record("T" + std::to_string(int(line.color)) + " ", text);
			}
		}
		void Fact(const std::string& name, const std::string& value) { Record("F" + name + "=", value); }

	private:
		void Record(const std::string& head, const std::string& body)
		{
			const std::string record = head + std::to_string(body.size()) + "\n" + body;
			const char* data = record.data();
			size_t left = record.size();
			while (left > 0)
			{
				const ssize_t written = ::write(m_fd, data, left);
				if (written <= 0)
					return;
				data += written;
				left -= size_t(written);
			}
		}
		int m_fd;
	};

	ChildReport ParseReport(const std::string& raw)
	{
		ChildReport report;
		size_t pos = 0;
		while (pos < raw.size())
		{
			const size_t eol = raw.find('\n', pos);
			if (eol == std::string::npos)
				break;
			const std::string head = raw.substr(pos, eol - pos);
			const size_t sep = head.find_last_of(" =");
			const size_t length = std::stoul(head.substr(sep + 1));
			const std::string body = raw.substr(eol + 1, length);
			if (head[0] == 'T')
				report.texts.push_back({body, std::stoi(head.substr(1, sep - 1))});
			else
				report.facts[head.substr(1, sep - 1)] = body;
			pos = eol + 1 + length;
		}
		return report;
	}

	std::string ReadFile(const std::string& path) { return KvTest::TempDir::read(path); }

	int ThreadCount()
	{
		int count = 0;
		if (DIR* dir = ::opendir("/proc/self/task"))
		{
			while (const dirent* entry = ::readdir(dir))
				count += entry->d_name[0] != '.';
			::closedir(dir);
		}
		return count;
	}

	// The names of the process's threads other than the calling one.
	std::string OtherThreadNames()
	{
		std::string names;
		const std::string self = std::to_string(::syscall(SYS_gettid));
		if (DIR* dir = ::opendir("/proc/self/task"))
		{
			while (const dirent* entry = ::readdir(dir))
			{
				if (entry->d_name[0] == '.' || self == entry->d_name)
					continue;
				std::string name = ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
				if (!name.empty() && name.back() == '\n')
					name.pop_back();
				names += name + ";";
			}
			::closedir(dir);
		}
		return names;
	}

	void WriteAll(int fd, const char* text)
	{
		const ssize_t length = ssize_t(std::strlen(text));
		ASSERT_EQ(::write(fd, text, size_t(length)), length);
	}

	// Runs body in a child whose stdout and stderr are the files dir/out and
	// dir/err, with the console captured; the facts it reports, the console's
	// writes and its exit status come back.
	ChildReport RunInChild(const std::string& dir, const std::function<void(ReportWriter&)>& body)
	{
		int channel[2];
		EXPECT_EQ(::pipe(channel), 0);
		std::fflush(nullptr);
		const pid_t pid = ::fork();
		if (pid == 0)
		{
			::alarm(30);
			::close(channel[0]);
			const int out = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			::dup2(out, STDOUT_FILENO);
			::dup2(err, STDERR_FILENO);
			::close(out);
			::close(err);
			ReportWriter report(channel[1]);
			{
				KvTest::ConsoleCapture capture;
				body(report);
				report.Texts(capture);
			}
			::close(channel[1]);
			::_exit(0);
		}
		::close(channel[1]);
		std::string raw;
		char buffer[4096];
		for (;;)
		{
			const ssize_t got = ::read(channel[0], buffer, sizeof(buffer));
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				break;
			raw.append(buffer, size_t(got));
		}
		::close(channel[0]);
		int status = 0;
		::waitpid(pid, &status, 0);
		ChildReport report = ParseReport(raw);
		report.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		return report;
	}
} // namespace

TEST(PipeRedirection, OneWriteIsOneConsoleTextInTheStreamsColourAndTheStreamComesBack)
{
	struct
	{
		FILE* stream;
		int fd;
		const char* file;
		int color;
		const char* threadName;
	} const cases[] = {
		{stdout, STDOUT_FILENO, "/out", 0, "Redirect_Stdout"},
		{stderr, STDERR_FILENO, "/err", 2, "Redirect_Stderr"},
	};
	for (const auto& c : cases)
	{
		KvTest::TempDir dir;
		const ChildReport report = RunInChild(dir.path(), [&](ReportWriter& facts) {
			facts.Fact("threadsBefore", std::to_string(ThreadCount()));
			StreamRedirection* redirection = CreatePipeRedirection(c.stream);
			facts.Fact("created", redirection ? "yes" : "no");
			facts.Fact("threadsDuring", std::to_string(ThreadCount()));
			facts.Fact("names", OtherThreadNames());
			std::fputs("abc\n", c.stream);
			delete redirection;
			facts.Fact("threadsAfter", std::to_string(ThreadCount()));
			std::fputs("after\n", c.stream);
			std::fflush(c.stream);
		});
		SCOPED_TRACE(c.threadName);
		ASSERT_EQ(report.exitStatus, 0);
		EXPECT_EQ(report.facts.at("created"), "yes");
		ASSERT_EQ(report.texts.size(), 1u) << report.AllText();
		EXPECT_EQ(report.texts[0].text, "abc\n");
		EXPECT_EQ(report.texts[0].color, c.color);
		// The reader thread lives exactly as long as the redirection.
		EXPECT_EQ(std::stoi(report.facts.at("threadsDuring")), std::stoi(report.facts.at("threadsBefore")) + 1);
		EXPECT_EQ(report.facts.at("threadsAfter"), report.facts.at("threadsBefore"));
		EXPECT_NE(report.facts.at("names").find(c.threadName), std::string::npos) << report.facts.at("names");
		// Before and after, the stream writes where it did.
		EXPECT_EQ(ReadFile(dir.path() + c.file), "after\n");
	}
}

TEST(PipeRedirection, Utf8ArrivesAsTextAlsoWhenACharacterIsSplitAcrossTwoReads)
{
	KvTest::TempDir dir;
	const ChildReport report = RunInChild(dir.path(), [](ReportWriter&) {
		StreamRedirection* redirection = CreatePipeRedirection(stdout);
		WriteAll(STDOUT_FILENO, "Gr\303\274\303\237e\n");
		::usleep(100000);
		// The euro sign's first two bytes, then, once the reader has taken them, its last.
		WriteAll(STDOUT_FILENO, "5 \xE2\x82");
		::usleep(100000);
		WriteAll(STDOUT_FILENO, "\xAC\n");
		::usleep(100000);
		delete redirection;
	});
	ASSERT_EQ(report.exitStatus, 0);
	EXPECT_EQ(report.AllText(), "Gr\303\274\303\237e\n5 \xE2\x82\xAC\n");
}

TEST(PipeRedirection, CompleteUtf8LengthStopsBeforeAnUnfinishedCharacterOnly)
{
	struct
	{
		const char* bytes;
		size_t complete;
	} const cases[] = {
		{"", 0},
		{"abc", 3},
		{"a\xC3", 1},             // two-byte lead alone
		{"a\xC3\xBC", 3},         // ü whole
		{"a\xE2\x82", 1},         // three-byte character missing its last byte
		{"a\xE2\x82\xAC", 4},     // € whole
		{"a\xF0\x9F\x98", 1},     // four-byte character missing its last byte
		{"a\xF0\x9F\x98\x80", 5}, // whole
		{"\x82\x82\x82\x82", 4},  // no lead byte at all: left to the converter
		{"a\x82", 2},             // a stray continuation byte
	};
	for (const auto& c : cases)
		EXPECT_EQ(CompleteUtf8Length(c.bytes, std::strlen(c.bytes)), c.complete) << c.bytes;
}

TEST(PipeRedirection, TheConsolesOwnEchoToTheDebuggerOutputDoesNotComeBackThroughThePipe)
{
	KvTest::TempDir dir;
	const ChildReport report = RunInChild(dir.path(), [](ReportWriter&) {
		StreamRedirection* redirection = CreatePipeRedirection(stderr);
		WriteToDebugOutput(L"echo\n");
		std::fputs("plug-in\n", stderr);
		delete redirection;
		WriteToDebugOutput(L"later\n");
	});
	ASSERT_EQ(report.exitStatus, 0);
	EXPECT_EQ(report.AllText(), "plug-in\n");
	EXPECT_EQ(ReadFile(dir.path() + "/err"), "echo\nlater\n");
}

TEST(PipeRedirection, AFailingPipeLeavesStdoutWorkingAndLogsTheInitFailure)
{
	KvTest::TempDir dir;
	const ChildReport report = RunInChild(dir.path(), [](ReportWriter& facts) {
		// No descriptor left for the pipe.
		rlimit limit;
		::getrlimit(RLIMIT_NOFILE, &limit);
		limit.rlim_cur = 64;
		::setrlimit(RLIMIT_NOFILE, &limit);
		std::vector<int> fillers;
		for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
			fillers.push_back(fd);
		StreamRedirection* redirection = CreatePipeRedirection(stdout);
		facts.Fact("created", redirection ? "yes" : "no");
		for (int fd : fillers)
			::close(fd);
		std::fputs("still here\n", stdout);
		std::fflush(stdout);
		delete redirection;
	});
	ASSERT_EQ(report.exitStatus, 0);
	EXPECT_EQ(report.facts.at("created"), "no");
	ASSERT_EQ(report.texts.size(), 1u) << report.AllText();
	const std::string& line = report.texts[0].text;
	EXPECT_EQ(line.rfind("STDOUT Redirection Init failed: CreatePipe failed.", 0), 0u) << line;
	EXPECT_NE(line.find(std::strerror(EMFILE)), std::string::npos) << line;
	EXPECT_EQ(report.texts[0].color, int(ConsoleColor::StrongRed));
	EXPECT_EQ(ReadFile(dir.path() + "/out"), "still here\n");
}

TEST(PipeRedirection, DeletingEndsTheReaderEvenWhileACopyOfTheWriteEndKeepsThePipeOpen)
{
	KvTest::TempDir dir;
	const ChildReport report = RunInChild(dir.path(), [](ReportWriter& facts) {
		const int threadsBefore = ThreadCount();
		StreamRedirection* redirection = CreatePipeRedirection(stdout);
		// As a process started meanwhile would hold it: no end of file comes.
		const int copy = ::dup(STDOUT_FILENO);
		std::fputs("held\n", stdout);
		delete redirection;
		// A cancelled thread leaves /proc a moment after it has been let go.
		for (int waited = 0; ThreadCount() > threadsBefore && waited < 2000; waited += 10)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		facts.Fact("threadsLeft", std::to_string(ThreadCount() - threadsBefore));
		::close(copy);
	});
	ASSERT_EQ(report.exitStatus, 0);
	EXPECT_EQ(report.facts.at("threadsLeft"), "0");
	EXPECT_EQ(report.AllText(), "held\n");
}
