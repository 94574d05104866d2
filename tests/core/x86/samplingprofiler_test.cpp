// The profiler's registry, hit counting and report, and its sampling loop
// over real threads: busy in code of a registered range, busy in libc,
// asleep in a system call, with ranges coming and going meanwhile.

#include "x86/SamplingProfiler.h"

#include "settings/Config.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <time.h>

namespace
{
	class SamplingProfilerTest : public ::testing::Test
	{
	protected:
		void SetUp() override { m_saved = EmuConfig.Cpu.Recompiler; }
		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler = m_saved;
			for (const ProfilerRange& r : ProfilerRanges())
				ProfilerUnregisterSource(r.Name);
		}

		RecompilerSettings m_saved;
	};

	uint32_t HitsOf(const wxString& name)
	{
		for (const ProfilerRange& r : ProfilerRanges())
			if (r.Name == name)
				return r.Hits;
		return ~0u;
	}
} // namespace

TEST_F(SamplingProfilerTest, RegistryAndHits)
{
	ProfilerRegisterSource(L"EErec", reinterpret_cast<void*>(0x30000000), 0x1000);
	ProfilerRegisterSource(L"EErec", reinterpret_cast<void*>(0x40000000), 0x1000);
	ProfilerRegisterSource(L"IOPrec", reinterpret_cast<void*>(0x31000000), 0x100);
	ASSERT_EQ(ProfilerRanges().size(), 2u);
	EXPECT_EQ(ProfilerRanges()[0].Start, 0x30000000u);

	EXPECT_TRUE(ProfilerCountHit(0x30000000));
	EXPECT_TRUE(ProfilerCountHit(0x30000FFF));
	EXPECT_FALSE(ProfilerCountHit(0x30001000));
	EXPECT_TRUE(ProfilerCountHit(0x310000FF));
	EXPECT_FALSE(ProfilerCountHit(0x40000000));
	EXPECT_EQ(HitsOf(L"EErec"), 2u);
	EXPECT_EQ(HitsOf(L"IOPrec"), 1u);

	ProfilerUnregisterSource(L"EErec");
	ASSERT_EQ(ProfilerRanges().size(), 1u);
	EXPECT_EQ(ProfilerRanges()[0].Name, wxString(L"IOPrec"));
}

TEST_F(SamplingProfilerTest, ModuleHits)
{
	KvTest::ConsoleCapture capture;
	ProfilerReport(1); // starts from an empty module map
	ProfilerModuleName(0x10);
	ProfilerModuleName(0x20);
	const uint32_t here = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&HitsOf));
	ProfilerModuleName(here);
	const auto modules = ProfilerModules();
	ASSERT_EQ(modules.size(), 2u);
	bool unknown = false, own = false;
	for (const ProfilerModule& m : modules)
	{
		if (m.Name == L"[Unknown]")
		{
			unknown = true;
			EXPECT_EQ(m.Hits, 2u);
		}
		else
		{
			own = true;
			EXPECT_EQ(m.Hits, 1u);
			EXPECT_LE(m.Base, here);
			EXPECT_GE(m.End, here);
			EXPECT_FALSE(m.Name.Contains(L"/"));
		}
	}
	EXPECT_TRUE(unknown);
	EXPECT_TRUE(own);
}

TEST_F(SamplingProfilerTest, ReportAfter501Samples)
{
	EmuConfig.Cpu.Recompiler.UseZavedER0 = true;
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	ProfilerRegisterSource(L"EErec", reinterpret_cast<void*>(0x30000000), 0x1000);
	ProfilerRegisterSource(L"sVU0rec", reinterpret_cast<void*>(0x32000000), 0x1000);
	{
		KvTest::ConsoleCapture quiet;
		ProfilerReport(1); // empty module map, zero hits
	}

	KvTest::ConsoleCapture capture;
	const uint32_t second = 0x32000010;
	for (int i = 0; i < 501; ++i)
	{
		const uint32_t ip = i < 167 ? 0x30000100 : 0x10; // a third in EErec, the rest unknown
		ProfilerRecordSample(ip, i < 50 ? &second : nullptr);
	}
	const auto lines = capture.lines();
	ASSERT_EQ(lines.size(), 1u);
	const wxString text = lines[0].text;
	EXPECT_TRUE(text.StartsWith(L"Sampling Profiler Results:\n")) << text;
	EXPECT_TRUE(text.Contains(L"| EErec: 33.33% |")) << text;
	EXPECT_FALSE(text.Contains(L"sVU0rec")) << text;
	// The left-out range still counts in the total: (167 + 50) / 501.
	EXPECT_TRUE(text.Contains(L"| Recs Total: 43.31% |")) << text;
	EXPECT_TRUE(text.Contains(L"| [Unknown]: 66.67% |")) << text;
	EXPECT_EQ(HitsOf(L"EErec"), 0u);
	EXPECT_EQ(HitsOf(L"sVU0rec"), 0u);
	EXPECT_TRUE(ProfilerModules().empty());
}

TEST_F(SamplingProfilerTest, InactiveVuMark)
{
	struct Case
	{
		bool vu0, vu1;
		const wchar_t* mark;
	};
	const Case cases[] = {{true, true, L"sVU"}, {true, false, L"dOV1"}, {false, true, L"dOV0"}, {false, false, L"dOV"}};
	for (const Case& c : cases)
	{
		EmuConfig.Cpu.Recompiler.UseZavedER0 = c.vu0;
		EmuConfig.Cpu.Recompiler.UseZavedER1 = c.vu1;
		EXPECT_EQ(ProfilerInactiveVuMark(), wxString(c.mark));
	}
}

namespace
{
	volatile uint8_t stopBusyCode = 0;

	// A page of host code holding two busy loops, one per half (each spins
	// until stopBusyCode is set), so that a range can be registered over
	// code whose extent is known.
	class BusyCode
	{
	public:
		static constexpr uint32_t HalfSize = 0x800;

		BusyCode()
		{
			void* const p = mmap(nullptr, 2 * HalfSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (p == MAP_FAILED)
				return;
			m_code = static_cast<uint8_t*>(p);
			const uint32_t flag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stopBusyCode));
			for (uint32_t half = 0; half < 2; ++half)
			{
				uint8_t* const at = m_code + half * HalfSize;
				const uint8_t loop[] = {0x80, 0x3D, 0, 0, 0, 0, 0x00, // cmp byte [flag], 0
					0x74, 0xF7,                                       // je back to the cmp
					0xC3};                                            // ret
				std::memcpy(at, loop, sizeof(loop));
				std::memcpy(at + 2, &flag, 4);
			}
			stopBusyCode = 0;
		}
		~BusyCode()
		{
			if (m_code)
				munmap(m_code, 2 * HalfSize);
		}

		bool ok() const { return m_code != nullptr; }
		const void* half(uint32_t n) const { return m_code + n * HalfSize; }
		void (*loop(uint32_t n) const)() { return reinterpret_cast<void (*)()>(m_code + n * HalfSize); }

	private:
		uint8_t* m_code = nullptr;
	};

	// A thread running `work` until told to stop.
	class Worker
	{
	public:
		explicit Worker(std::function<void(const std::atomic<bool>&)> work)
			: m_thread([this, work] { work(m_stop); })
		{}
		~Worker() { stop(); }
		void stop()
		{
			m_stop = true;
			stopBusyCode = 1;
			if (m_thread.joinable())
				m_thread.join();
		}
		pthread_t handle() { return m_thread.native_handle(); }

	private:
		std::atomic<bool> m_stop{false};
		std::thread m_thread;
	};

	// The first report's text, once the sampler has written one (a loaded
	// host may take longer than the 2.5 s of 501 samples).
	wxString WaitForReport(const KvTest::ConsoleCapture& capture)
	{
		for (int i = 0; i < 600; ++i)
		{
			for (const wxString& text : capture.texts())
				if (text.StartsWith(L"Sampling Profiler Results:"))
					return text;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return wxString();
	}

	// The share of the "| name: NN.NN% |" line of a report; -1 when there is none.
	double ShareOf(const wxString& report, const wxString& name)
	{
		const wxString key = L"| " + name + L": ";
		const int at = report.Find(key);
		if (at == wxNOT_FOUND)
			return -1;
		return std::strtod(report.Mid(at + key.length()).utf8_str(), nullptr);
	}

	class SamplingLoopTest : public SamplingProfilerTest
	{
	protected:
		void TearDown() override
		{
			ProfilerStop();
			SamplingProfilerTest::TearDown();
		}
	};
} // namespace

// A thread spinning in a registered range: after 501 samples the report
// gives the range nearly all of them.
TEST_F(SamplingLoopTest, BusyLoopInARangeIsNearlyEverySample)
{
	BusyCode code;
	ASSERT_TRUE(code.ok());
	ProfilerRegisterSource(L"TestBusy", code.half(0), BusyCode::HalfSize);
	Worker busy([&code](const std::atomic<bool>&) { code.loop(0)(); });

	KvTest::ConsoleCapture capture;
	ASSERT_TRUE(ProfilerStart(busy.handle()));
	EXPECT_TRUE(ProfilerRunning());
	EXPECT_FALSE(ProfilerStart(busy.handle())) << "it runs already";
	const wxString report = WaitForReport(capture);
	ProfilerStop();
	EXPECT_FALSE(ProfilerRunning());
	ASSERT_FALSE(report.IsEmpty()) << "no report";
	EXPECT_GE(ShareOf(report, L"TestBusy"), 95.0) << report;
	EXPECT_GE(ShareOf(report, L"Recs Total"), 95.0) << report;
	EXPECT_EQ(capture.countStartingWith(L"Sampling Profiler Results:"), 1) << "one report per 501 samples";
}

// Threads outside every range count for the module their instruction
// pointer is in: one busy in libc's own code under libc's name, one asleep
// in a system call under the module its kernel entry lies in (on the 32-bit
// host, libc enters the kernel through the vDSO).
TEST_F(SamplingLoopTest, ThreadsOutsideTheRangesCountForTheirModule)
{
	struct Case
	{
		const char* what;
		std::function<void(const std::atomic<bool>&)> work;
		std::function<bool(const wxString&)> expected;
	};
	static char buffer[1 << 20];
	const Case cases[] = {
		{"busy in libc",
			[](const std::atomic<bool>& stop) {
				while (!stop)
					std::memset(buffer, stop ? 1 : 2, sizeof(buffer));
			},
			[](const wxString& name) { return name.StartsWith(L"libc.so"); }},
		{"asleep",
			[](const std::atomic<bool>& stop) {
				while (!stop)
				{
					const timespec pause = {0, 20 * 1000 * 1000};
					nanosleep(&pause, nullptr);
				}
			},
			// libc's system call goes through the vDSO's kernel entry; without a vDSO it is libc's own.
			[](const wxString& name) { return name == L"linux-gate.so.1" || name.StartsWith(L"libc.so"); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Worker worker(c.work);
		KvTest::ConsoleCapture capture;
		ASSERT_TRUE(ProfilerStart(worker.handle()));
		const wxString report = WaitForReport(capture);
		ProfilerStop();
		ASSERT_FALSE(report.IsEmpty()) << "no report";
		// The module lines come after the ranges' total, highest share first.
		const wxString modules = report.AfterFirst(L'\n').AfterFirst(L'\n');
		const wxString top = modules.AfterFirst(L' ').BeforeFirst(L':');
		EXPECT_TRUE(c.expected(top)) << report;
		EXPECT_GE(ShareOf(report, top), 90.0) << report;
	}
}

// Both VUs on zavedER: SuperVU's ranges are left out of the report, but a
// second thread's hits in one still count in the total.
TEST_F(SamplingLoopTest, SecondThreadCountsForTheRangesAndTheMarkLeavesOneOut)
{
	EmuConfig.Cpu.Recompiler.UseZavedER0 = true;
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	BusyCode code;
	ASSERT_TRUE(code.ok());
	ProfilerRegisterSource(L"EErec", code.half(0), BusyCode::HalfSize);
	ProfilerRegisterSource(L"sVU1rec", code.half(1), BusyCode::HalfSize);
	Worker emulation([&code](const std::atomic<bool>&) { code.loop(0)(); });
	Worker vu1([&code](const std::atomic<bool>&) { code.loop(1)(); });

	KvTest::ConsoleCapture capture;
	const pthread_t second = vu1.handle();
	ASSERT_TRUE(ProfilerStart(emulation.handle(), &second));
	const wxString report = WaitForReport(capture);
	ProfilerStop();
	ASSERT_FALSE(report.IsEmpty()) << "no report";
	EXPECT_GE(ShareOf(report, L"EErec"), 95.0) << report;
	EXPECT_FALSE(report.Contains(L"sVU1rec")) << report;
	EXPECT_GE(ShareOf(report, L"Recs Total"), 190.0) << "both threads' hits: " << report;
}

// Ranges registered and unregistered from two threads while the sampler
// counts hits: every one goes in and out whole.
TEST_F(SamplingLoopTest, RegistrationWhileSamplingIsSafe)
{
	BusyCode code;
	ASSERT_TRUE(code.ok());
	ProfilerRegisterSource(L"TestBusy", code.half(0), BusyCode::HalfSize);
	Worker busy([&code](const std::atomic<bool>&) { code.loop(0)(); });
	ASSERT_TRUE(ProfilerStart(busy.handle()));

	const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500); // some 100 samples
	auto churn = [&code, until](int thread) {
		for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
		{
			const wxString name = wxString::Format(L"Churn%d_%d", thread, i % 7);
			ProfilerRegisterSource(name, code.half(1), BusyCode::HalfSize);
			ProfilerCountHit(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code.half(1))));
			ProfilerUnregisterSource(name);
		}
	};
	{
		KvTest::ConsoleCapture quiet;
		std::thread a(churn, 0), b(churn, 1);
		a.join();
		b.join();
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		ProfilerStop();
	}
	const auto ranges = ProfilerRanges();
	ASSERT_EQ(ranges.size(), 1u);
	EXPECT_EQ(ranges[0].Name, wxString(L"TestBusy"));
	EXPECT_GT(ranges[0].Hits, 0u) << "the sampler counted on meanwhile";
}

// The signal that samples a thread restarts what it interrupts: a blocking
// read of the sampled thread waits on for its byte instead of failing with
// EINTR.
TEST_F(SamplingLoopTest, ASampledThreadsBlockingReadIsNotCutShort)
{
	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	std::atomic<ssize_t> got{0};
	std::atomic<int> error{0};
	std::thread reader([&] {
		char byte;
		const ssize_t n = read(pipeFds[0], &byte, 1);
		error = n < 0 ? errno : 0;
		got = n;
	});
	{
		KvTest::ConsoleCapture quiet;
		ASSERT_TRUE(ProfilerStart(reader.native_handle()));
		std::this_thread::sleep_for(std::chrono::milliseconds(300)); // some 50 samples
		EXPECT_EQ(got.load(), 0) << "read returned early, errno " << error.load();
		ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
		reader.join();
		ProfilerStop();
	}
	EXPECT_EQ(got.load(), 1);
	EXPECT_EQ(error.load(), 0);
	close(pipeFds[0]);
	close(pipeFds[1]);
}
