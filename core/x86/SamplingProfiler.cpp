#include "x86/SamplingProfiler.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"
#include "settings/Config.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>

namespace
{
	struct ProfilerState
	{
		bool running = false;
		std::mutex lock;
		std::vector<ProfilerRange> ranges;
		std::map<wxString, ProfilerModule> modules;
		uint32_t samples = 0;
	};

	ProfilerState& State()
	{
		static ProfilerState state;
		return state;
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
	ProfilerState& s = State();
	std::unique_lock<std::mutex> guard(s.lock, std::defer_lock);
	if (s.running)
		guard.lock();
	for (const ProfilerRange& r : s.ranges)
		if (r.Name == name)
			return;
	const uint32_t start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
	s.ranges.push_back({start, start + size - 1, size, name, 0});
}

void ProfilerUnregisterSource(const wxString& name)
{
	// Sampling never runs here; were it switched on, this would need the lock too.
	ProfilerState& s = State();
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
	if (s.samples > 500)
	{
		ProfilerReport(s.samples);
		s.samples = 0;
	}
}

void ProfilerThreadProc()
{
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
	for (const auto& entry : s.modules)
		modules.push_back(entry.second);
	std::stable_sort(modules.begin(), modules.end(), [](const ProfilerModule& a, const ProfilerModule& b) { return a.Hits > b.Hits; });
	for (const ProfilerModule& m : modules)
		AppendLine(moduleText, FormatShare(m.Name, m.Hits, samples));

	Console.WriteLn(L"Sampling Profiler Results:\n%s\n%s\n", rangeText.wc_str(), moduleText.wc_str());
	Console.SetTitle(rangeText);
	s.modules.clear();
}

std::vector<ProfilerRange> ProfilerRanges()
{
	ProfilerState& s = State();
	std::lock_guard<std::mutex> guard(s.lock);
	return s.ranges;
}

std::vector<ProfilerModule> ProfilerModules()
{
	std::vector<ProfilerModule> modules;
	for (const auto& entry : State().modules)
		modules.push_back(entry.second);
	return modules;
}
