#include "gui/app/SettingsFileConfig.h"

#include "Utilities/Console.h"

#include <wx/log.h>
#include <wx/thread.h>

#include <mutex>
#include <set>

namespace
{
	std::mutex s_reportedMutex;
	std::set<wxString> s_reported;

	// The toolkit's messages while it writes; each reason once, as every write
	// of a save tries again and fails alike.
	class FailureCollector : public wxLog
	{
	public:
		wxString reason;

	protected:
		void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
		{
			if (level > wxLOG_Warning || reason.Contains(msg))
				return;
			if (!reason.empty())
				reason += L" ";
			reason += msg;
		}
	};

	// The collector takes the messages of this thread alone while it lives.
	class CollectMessages
	{
	public:
		explicit CollectMessages(FailureCollector& collector)
			: m_main(wxThread::IsMain())
			, m_before(m_main ? wxLog::SetActiveTarget(&collector) : wxLog::SetThreadActiveTarget(&collector))
		{
		}
		~CollectMessages()
		{
			if (m_main)
				wxLog::SetActiveTarget(m_before);
			else
				wxLog::SetThreadActiveTarget(m_before);
		}

	private:
		const bool m_main;
		wxLog* const m_before;
	};
} // namespace

SettingsFileConfig::SettingsFileConfig(const wxString& filename)
	: wxFileConfig(wxEmptyString, wxEmptyString, filename, wxEmptyString, wxCONFIG_USE_RELATIVE_PATH, wxConvAuto())
	, m_path(filename)
{
}

SettingsFileConfig::~SettingsFileConfig()
{
	Flush();
	// The base would write again, and say its failure as it likes.
	DisableAutoSave();
}

bool SettingsFileConfig::Flush(bool currentOnly)
{
	FailureCollector collector;
	bool written;
	{
		CollectMessages collecting(collector);
		written = wxFileConfig::Flush(currentOnly);
	}
	if (written && collector.reason.empty())
		return written;
	{
		std::lock_guard<std::mutex> lock(s_reportedMutex);
		if (!s_reported.insert(m_path).second)
			return written;
	}
	Console.Error(L"The settings could not be saved to %s: %s", m_path.wc_str(),
		collector.reason.empty() ? L"the file could not be written" : collector.reason.wc_str());
	return written;
}
