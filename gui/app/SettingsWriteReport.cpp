/*
 * Swaps a collecting target in as wxLog's active one, then on destruction restores the previous
 * target and prints the joined messages unless that path was reported before.
 */
#include "gui/app/SettingsWriteReport.h"

#include "Utilities/Console.h"

#include <mutex>
#include <set>

namespace
{
	std::mutex s_reportedMutex;
	std::set<wxString> s_reported;
} // namespace

void SettingsWriteReport::Collector::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
	// Lower levels are more severe in wxLog, so notices and chatter stop here.
	if (level > wxLOG_Warning)
		return;
	if (!reason.empty())
		reason += L"; ";
	reason += msg;
}

SettingsWriteReport::SettingsWriteReport(const wxString& path)
	: m_path(path)
	, m_before(wxLog::SetActiveTarget(&m_collector))
{
}

SettingsWriteReport::~SettingsWriteReport()
{
	wxLog::SetActiveTarget(m_before);
	if (m_collector.reason.empty())
		return;
	{
		std::lock_guard<std::mutex> lock(s_reportedMutex);
		if (!s_reported.insert(m_path).second)
			return;
	}
	Console.Error(L"The settings could not be saved to %s: %s", m_path.wc_str(), m_collector.reason.wc_str());
}
