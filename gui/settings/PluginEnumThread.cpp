/*
 * Probes the plug-in files one by one on a worker thread and hands each outcome to the GUI thread
 * through queued events. The worker first waits for the GUI's idle queue, then fills one result
 * per file and posts its index, by which the receiver reads the result. Every wait watches one
 * stop flag, which the destructor raises before it joins, so deletion has to wait out only a probe
 * under way.
 */
#include "gui/settings/PluginEnumThread.h"

#include "gui/toolkit/AppEvents.h"
#include "gui/toolkit/AppWithHelpers.h"

#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

wxDEFINE_EVENT(PluginEnumNextEvent, wxCommandEvent);
wxDEFINE_EVENT(PluginEnumDoneEvent, wxCommandEvent);
wxDEFINE_EVENT(PluginEnumShowStatusEvent, wxCommandEvent);

// Shared with the idle-queue ping, which may run after the thread object is gone.
struct PluginEnumThread::StopSignal
{
	std::mutex lock;
	std::condition_variable changed;
	bool stop = false;
	bool pinged = false;
};

namespace
{
	std::atomic<int> s_nextSerial{1};

	// Runs from the GUI thread's idle queue once everything queued before it ran.
	template <typename Signal>
	class IdlePingEvent : public kvActionEvent
	{
	public:
		explicit IdlePingEvent(std::shared_ptr<Signal> signal)
			: m_signal(std::move(signal))
		{}
		wxEvent* Clone() const override { return new IdlePingEvent(*this); }

	protected:
		void DoInvoke() override
		{
			// The flag changes under the lock, so the worker cannot miss the notification between
			// testing its condition and going to sleep.
			std::lock_guard<std::mutex> guard(m_signal->lock);
			m_signal->pinged = true;
			m_signal->changed.notify_all();
		}

		std::shared_ptr<Signal> m_signal;
	};
} // namespace

PluginEnumThread::PluginEnumThread(wxEvtHandler& page, const wxArrayString& files)
	: m_page(page)
	, m_files(files)
	, m_serial(s_nextSerial++)
	, m_stop(std::make_shared<StopSignal>())
	, m_Results(std::make_unique<SafeList<EnumeratedPluginInfo>>(int(files.size()), L"PluginSelectorResults"))
	, m_busyCursor(std::make_unique<BusyCursorScope>(1))
{
}

PluginEnumThread::~PluginEnumThread()
{
	{
		std::lock_guard<std::mutex> guard(m_stop->lock);
		m_stop->stop = true;
		m_stop->changed.notify_all();
	}
	try
	{
		// Joins while the members still exist, because the worker uses the results and the stop
		// signal until it returns. An exception must not leave a destructor, so a failure is only
		// logged.
		Block();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
	}
	m_busyCursor.reset();
	m_Results.reset();
}

bool PluginEnumThread::IsEventOf(const wxCommandEvent& evt) const
{
	return evt.GetClientData() == this && evt.GetInt() == m_serial;
}

bool PluginEnumThread::SleepUnlessStopped(int ms)
{
	std::unique_lock<std::mutex> guard(m_stop->lock);
	// wait_for returns the condition's value: the result is true when ms passed without a stop,
	// and false as soon as stop is set. The ping's notification alone does not end the wait.
	return !m_stop->changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_stop->stop; });
}

void PluginEnumThread::PingIdleQueueUnlessStopped()
{
	// The toolkit's own ping waits without end, and the GUI thread that
	// deletes this object cannot work off its queue meanwhile.
	wxAppWithHelpers* app = dynamic_cast<wxAppWithHelpers*>(wxApp::GetInstance());
	if (!app)
		return;
	app->AddIdleEvent(IdlePingEvent<StopSignal>(m_stop));
	std::unique_lock<std::mutex> guard(m_stop->lock);
	// A stop ends this wait too; the caller learns of it from the SleepUnlessStopped that follows,
	// which then returns false at once.
	m_stop->changed.wait(guard, [this] { return m_stop->stop || m_stop->pinged; });
}

void PluginEnumThread::Post(wxEventType type, int index)
{
	wxCommandEvent* evt = new wxCommandEvent(type);
	evt->SetClientData(this);
	evt->SetInt(m_serial);
	evt->SetExtraLong(index);
	wxQueueEvent(&m_page, evt);
}

void PluginEnumThread::ProbePlugin(int index)
{
	EnumeratedPluginInfo& result = (*m_Results)[index];
	result.ProbedTypes = 0;
	const wxString& path = m_files[index];

	try
	{
		PluginLibraryProbe probe(path);
		result.LibraryName = probe.GetName();

		for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
		{
			// Set for each row, implemented or not, so zero afterwards means the probe failed
			// before this loop. A library with one accepted type ends with the bits of all rows
			// here, but only that row's in ValidTypes.
			result.ProbedTypes |= row->typemask;
			if (!(probe.TypeMask & row->typemask))
				continue;

			const uint32_t version = probe.GetLibVersion2(row->typemask);
			if (IsPluginApiVersionAccepted(*row, version))
			{
				result.ValidTypes |= row->typemask;
				result.Versions[row->id] = FormatPluginVersion(version);
			}
			else
			{
				Console.Warning(L"%s Plugin %s:  Version %x != %x", row->GetShortname().wc_str(), path.wc_str(),
					GetPluginApiVersion(version), row->version);
			}
		}
	}
	catch (const Exception::BadStream& ex)
	{
		Console.Warning(ex.FormatDiagnosticMessage());
	}

	// Posted once the result is complete, and also after a BadStream, so that the receiver's
	// progress still advances.
	Post(PluginEnumNextEvent, index);
}

void PluginEnumThread::ExecuteTaskInThread()
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"Plugin Enumeration Thread started...");

	PingIdleQueueUnlessStopped();
	if (!SleepUnlessStopped(2))
		return;

	// The file count is read again before every file.
	for (int index = 0; index < int(m_files.size()) && index < GetResultCount(); ++index)
	{
		ProbePlugin(index);
		if (!SleepUnlessStopped(5))
			return;
	}

	// A stopped worker returns earlier and never posts this.
	Post(PluginEnumDoneEvent, 0);
	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"Plugin Enumeration Thread complete!");
}
