#include "x86/SamplingProfiler.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"
#include "settings/Config.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <system_error>
#include <thread>
#include <ucontext.h>

namespace
{
	constexpr auto SampleInterval = std::chrono::milliseconds(5);
	// A sampled thread that has not answered by then (stopped, or blocking
	// the signal) gives no instruction pointer: the sample counts as "[Unknown]".
	constexpr long AnswerTimeoutNs = 100 * 1000 * 1000;
	constexpr uint32_t ReportAfter = 500;

	struct ProfilerState
	{
		std::atomic<bool> running{false};
		std::mutex lock; // the range list and the module map
		std::vector<ProfilerRange> ranges;
		std::map<wxString, ProfilerModule> modules;
		uint32_t samples = 0; // the sampling thread's (or a test's) alone

		std::mutex control; // start and stop
		pthread_t emulation{};
		pthread_t second{};
		bool hasSecond = false;
		std::thread sampler;
		std::mutex wakeLock;
		std::condition_variable wake;
	};

	// Never destroyed: a sampler still running at exit finds it in place.
	ProfilerState& State()
	{
		static ProfilerState* const state = new ProfilerState;
		return *state;
	}

	// The asking side of a sample and the handler's answer. The handler
	// answers only on the thread asked, so a late signal of an earlier ask
	// cannot pass another thread's pointer off as this one's.
	sem_t answered;
	std::atomic<pthread_t> askedThread{};
	std::atomic<uint32_t> answeredIp{0};
	int sampleSignal = 0;

	void AnswerSample(int, siginfo_t*, void* context)
	{
		const int savedErrno = errno;
		if (pthread_equal(pthread_self(), askedThread.load(std::memory_order_acquire)))
		{
			const ucontext_t* const uc = static_cast<const ucontext_t*>(context);
			answeredIp.store(static_cast<uint32_t>(uc->uc_mcontext.gregs[REG_EIP]), std::memory_order_relaxed);
			sem_post(&answered); // async-signal-safe; publishes the pointer
		}
		errno = savedErrno;
	}

	// Once for the process, and left installed: a signal that arrives after
	// a stop must still find its handler (the default action would end the
	// program). A signal of its own, so the fault handler of the
	// recompilers' memory never sees it.
	bool InstallSampleSignal()
	{
		static const bool installed = [] {
			if (sem_init(&answered, 0, 0) != 0)
				return false;
			sampleSignal = SIGRTMIN + 4;
			struct sigaction action = {};
			action.sa_sigaction = AnswerSample;
			action.sa_flags = SA_SIGINFO | SA_RESTART;
			sigemptyset(&action.sa_mask);
			return sigaction(sampleSignal, &action, nullptr) == 0;
		}();
		return installed;
	}

	// The thread's instruction pointer; false when it did not answer in time.
	bool ReadInstructionPointer(pthread_t thread, uint32_t& ip)
	{
		while (sem_trywait(&answered) == 0)
		{
			// late answers to earlier asks
		}
		askedThread.store(thread, std::memory_order_release);
		if (pthread_kill(thread, sampleSignal) != 0)
			return false;
		timespec deadline;
		clock_gettime(CLOCK_REALTIME, &deadline);
		deadline.tv_nsec += AnswerTimeoutNs;
		if (deadline.tv_nsec >= 1000000000L)
		{
			deadline.tv_sec += 1;
			deadline.tv_nsec -= 1000000000L;
		}
		while (sem_timedwait(&answered, &deadline) != 0)
			if (errno != EINTR)
				return false;
		ip = answeredIp.load(std::memory_order_relaxed);
		return true;
	}

	struct ModuleLookup
	{
		uintptr_t address;
		bool found;
		uintptr_t start, end;
		const char* path;
	};

	// The loaded image (all its load segments) that holds the address.
	int FindModule(dl_phdr_info* info, size_t, void* data)
	{
		ModuleLookup& lookup = *static_cast<ModuleLookup*>(data);
		uintptr_t lo = UINTPTR_MAX, hi = 0;
		for (int i = 0; i < info->dlpi_phnum; ++i)
		{
			const ElfW(Phdr)& ph = info->dlpi_phdr[i];
			if (ph.p_type != PT_LOAD)
				continue;
			lo = std::min<uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
			hi = std::max<uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
		}
		if (lo < hi && lookup.address >= lo && lookup.address < hi)
		{
			lookup.found = true;
			lookup.start = lo;
			lookup.end = hi;
			lookup.path = info->dlpi_name;
			return 1;
		}
		return 0;
	}

	wxString FormatShare(const wxString& name, uint32_t hits, uint32_t samples)
	{
		const float share = samples ? static_cast<float>(hits) * 100.0f / static_cast<float>(samples) : 0.0f;
		return FormatText(L"| %s: %2.2f%% |", name.wc_str(), static_cast<double>(share));
	}

	void AppendLine(wxString& text, const wxString& line)
	{
		if (!text.IsEmpty())
			text += L"\n";
		text += line;
	}
} // namespace

void ProfilerRegisterSource(const wxString& name, const void* base, uint32_t size)
{
	// Always under the lock: a start may come between a test of the running
	// flag and the change, and registrations are rare.
	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	for (const ProfilerRange& r : s.ranges)
		if (r.Name == name)
			return;
	const uint32_t start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
	s.ranges.push_back({start, start + size - 1, size, name, 0});
}

void ProfilerUnregisterSource(const wxString& name)
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	for (auto it = s.ranges.begin(); it != s.ranges.end(); ++it)
		if (it->Name == name)
		{
			s.ranges.erase(it);
			return;
		}
}

bool ProfilerCountHit(uint32_t address)
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	for (ProfilerRange& r : s.ranges)
		if (r.Start <= address && address <= r.End)
		{
			++r.Hits;
			return true;
		}
	return false;
}

void ProfilerModuleName(uint32_t address)
{
	ModuleLookup lookup{address, false, 0, 0, nullptr};
	dl_iterate_phdr(FindModule, &lookup);

	wxString path = L"[Unknown]";
	if (lookup.found)
	{
		Dl_info info;
		if (lookup.path && *lookup.path)
			path = wxString::FromUTF8(lookup.path);
		else if (dladdr(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &info) && info.dli_fname)
			path = wxString::FromUTF8(info.dli_fname);
		else
			path = L"[main]";
	}

	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	auto it = s.modules.find(path);
	if (it != s.modules.end())
	{
		++it->second.Hits;
		return;
	}
	ProfilerModule module{};
	if (lookup.found)
	{
		module.Base = static_cast<uint32_t>(lookup.start);
		module.Size = static_cast<uint32_t>(lookup.end - lookup.start);
		module.End = module.Base + module.Size - 1;
	}
	module.Name = path.AfterLast(L'/');
	module.Hits = 1;
	s.modules.emplace(path, module);
}

void ProfilerRecordSample(uint32_t ip, const uint32_t* secondIp)
{
	ProfilerState& s = State();
	++s.samples;
	if (!ProfilerCountHit(ip))
		ProfilerModuleName(ip);
	if (secondIp)
		ProfilerCountHit(*secondIp);
	if (s.samples > ReportAfter)
	{
		ProfilerReport(s.samples);
		s.samples = 0;
	}
}

void ProfilerThreadProc()
{
	ProfilerState& s = State();
	std::unique_lock<std::mutex> wait(s.wakeLock);
	while (s.running)
	{
		if (s.wake.wait_for(wait, SampleInterval, [&s] { return !s.running; }))
			break;
		wait.unlock();
		uint32_t ip = 0; // unanswered: counted as "[Unknown]"
		ReadInstructionPointer(s.emulation, ip);
		uint32_t secondIp = 0;
		const bool second = s.hasSecond && ReadInstructionPointer(s.second, secondIp);
		ProfilerRecordSample(ip, second ? &secondIp : nullptr);
		wait.lock();
	}
}

bool ProfilerStart(pthread_t emulation, const pthread_t* second)
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> control(s.control);
	if (s.sampler.joinable() || !InstallSampleSignal())
		return false;
	{
		std::lock_guard<std::mutex> guard(s.lock);
		for (ProfilerRange& r : s.ranges)
			r.Hits = 0;
		s.modules.clear();
	}
	s.samples = 0;
	s.emulation = emulation;
	s.hasSecond = second != nullptr;
	if (second)
		s.second = *second;
	s.running = true;
	try
	{
		s.sampler = std::thread([] {
			pthread_setname_np(pthread_self(), "Profiler");
			ProfilerThreadProc();
		});
	}
	catch (const std::system_error&)
	{
		s.running = false;
		return false;
	}
	return true;
}

void ProfilerStop()
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> control(s.control);
	if (!s.sampler.joinable())
		return;
	{
		std::lock_guard<std::mutex> wake(s.wakeLock);
		s.running = false;
	}
	s.wake.notify_all();
	s.sampler.join();
}

bool ProfilerRunning()
{
	return State().running;
}

wxString ProfilerInactiveVuMark()
{
	const RecompilerSettings& rec = EmuConfig.Cpu.Recompiler;
	if (rec.UseZavedER0 && rec.UseZavedER1)
		return L"sVU";
	if (rec.UseZavedER0)
		return L"dOV1";
	if (rec.UseZavedER1)
		return L"dOV0";
	return L"dOV";
}

void ProfilerReport(uint32_t samples)
{
	ProfilerState& s = State();
	const wxString mark = ProfilerInactiveVuMark();

	wxString rangeText, moduleText;
	uint32_t sum = 0;
	{
		std::lock_guard<std::mutex> guard(s.lock);
		for (ProfilerRange& r : s.ranges)
		{
			const wxString line = FormatShare(r.Name, r.Hits, samples);
			if (!line.Contains(mark))
				AppendLine(rangeText, line);
			sum += r.Hits;
			r.Hits = 0;
		}
	}
	AppendLine(rangeText, FormatShare(L"Recs Total", sum, samples));

	std::vector<ProfilerModule> modules;
	{
		std::lock_guard<std::mutex> guard(s.lock);
		for (const auto& entry : s.modules)
			modules.push_back(entry.second);
		s.modules.clear();
	}
	std::stable_sort(modules.begin(), modules.end(), [](const ProfilerModule& a, const ProfilerModule& b) { return a.Hits > b.Hits; });
	for (const ProfilerModule& m : modules)
		AppendLine(moduleText, FormatShare(m.Name, m.Hits, samples));

	Console.WriteLn(L"Sampling Profiler Results:\n%s\n%s\n", rangeText.wc_str(), moduleText.wc_str());
	Console.SetTitle(rangeText);
}

std::vector<ProfilerRange> ProfilerRanges()
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	return s.ranges;
}

std::vector<ProfilerModule> ProfilerModules()
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	std::vector<ProfilerModule> modules;
	for (const auto& entry : s.modules)
		modules.push_back(entry.second);
	return modules;
}
