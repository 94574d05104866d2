#include "gui/settings/PluginSelectorPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/app/PluginFileList.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/EnumProgressPanel.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginEnumThread.h"

#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"

#include "Utilities/Console.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include <algorithm>

namespace
{
	bool PluginsAreLoaded()
	{
		const SysCorePlugins* host = GetCorePlugins();
		return host && host->AreLoaded();
	}

	bool ListsDiffer(const wxArrayString& left, const wxArrayString& right)
	{
		return left.size() != right.size() || !std::equal(left.begin(), left.end(), right.begin());
	}
} // namespace

PluginSelectorPanel::PluginSelectorPanel(wxWindow* parent)
	: BaseFolderScanPanel(parent)
{
	// Not in the sizer: it is laid over the combo panel while enumerating.
	m_StatusPanel = new EnumProgressPanel(this);
	m_ComponentBoxes = new PluginComboPanel(this);

	GetSizer()->Add(m_ComponentBoxes, wxSizerFlags().Expand().Border(wxALL, 4).ReserveSpaceEvenIfHidden());
	m_StatusPanel->Hide();
	m_ComponentBoxes->Hide();

	Bind(PluginEnumNextEvent, &PluginSelectorPanel::OnEnumProgress, this);
	Bind(PluginEnumDoneEvent, &PluginSelectorPanel::OnEnumComplete, this);
	Bind(PluginEnumShowStatusEvent, &PluginSelectorPanel::OnShowStatus, this);
}

PluginSelectorPanel::~PluginSelectorPanel()
{
	// The thread reads the file list: it ends first.
	m_EnumeratorThread.reset();
	m_FileList.reset();
}

void PluginSelectorPanel::Apply() {}

void PluginSelectorPanel::ReloadFromSettings() { m_ComponentBoxes->GetDirPicker()->ReloadFromSettings(); }

int PluginSelectorPanel::GaugeLengthFor(int fileCount) { return std::max(fileCount - fileCount / 8 - 1, 1); }

bool PluginSelectorPanel::RescanFolder()
{
	// The thread reads the list: it is not replaced under it.
	if (m_EnumeratorThread)
		return true;

	auto files = std::make_unique<wxArrayString>();
	EnumeratePluginsInFolder(m_ComponentBoxes->GetDirPicker()->GetPath(), files.get());
	const bool same = m_FileList && !ListsDiffer(*m_FileList, *files);

	if (files->empty())
		m_FileList.reset();
	else
	{
		m_StatusPanel->SetGaugeLength(GaugeLengthFor(int(files->size())));
		m_FileList = std::move(files);
	}
	return same;
}

void PluginSelectorPanel::RebuildList()
{
	m_ComponentBoxes->Reset();
	if (!m_FileList)
	{
		wxCommandEvent nothing;
		OnEnumComplete(nothing);
		return;
	}

	m_ComponentBoxes->Hide();
	EnableForwardButton(false);
	wxQueueEvent(this, new wxCommandEvent(PluginEnumShowStatusEvent));

	m_EnumeratorThread.reset();
	m_EnumeratorThread = std::make_unique<PluginEnumThread>(*this, *m_FileList);
	m_EnumeratorThread->Start();
}

void PluginSelectorPanel::OnShowStatus(wxCommandEvent&)
{
	wxSize size = m_StatusPanel->GetSize();
	size.SetWidth(m_ComponentBoxes->GetClientSize().GetWidth() - 8);
	m_StatusPanel->SetSize(size);
	m_StatusPanel->CentreOnParent(wxBOTH);
	m_StatusPanel->Show();
}

void PluginSelectorPanel::OnEnumProgress(wxCommandEvent& evt)
{
	// Also the queued events of a thread deleted meanwhile.
	if (!m_FileList || !m_EnumeratorThread || !m_EnumeratorThread->IsEventOf(evt))
		return;

	const int count = int(m_FileList->size());
	const long index = evt.GetExtraLong();
	if (index < 0 || index >= count || index >= m_EnumeratorThread->GetResultCount())
		return;

	m_StatusPanel->AdvanceProgress(index < count - 1 ? (*m_FileList)[index + 1] : wxString(_("Completing tasks...")));

	const wxString& path = (*m_FileList)[index];
	const EnumeratedPluginInfo& info = m_EnumeratorThread->GetResult(int(index));
	if (info.ProbedTypes == 0)
		Console.Error(L"Some kinda plugin failure: " + path);

	const wxString fileName = wxFileName(path).GetName();
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		if (!(info.ProbedTypes & row->typemask) || !(info.ValidTypes & row->typemask))
			continue;
		wxComboBox* combo = m_ComponentBoxes->GetCombo(row->id);
		const int entry = combo->Append(
			wxString::Format(L"%s %s [%s]", info.LibraryName, info.Versions[row->id], fileName), (void*)(intptr_t)index);
		if (g_AppConfig->PluginFileMatches(PluginsEnum_t(row->id), path))
		{
			combo->SetSelection(entry);
			m_ComponentBoxes->GetConfigureButton(row->id)->Enable();
		}
	}
}

void PluginSelectorPanel::OnEnumComplete(wxCommandEvent& evt)
{
	// The end of a thread deleted meanwhile must not end the current one.
	if (evt.GetClientData() && (!m_EnumeratorThread || !m_EnumeratorThread->IsEventOf(evt)))
		return;
	m_EnumeratorThread.reset();

	const bool enableConfigure = !PluginsAreLoaded();
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		wxComboBox* combo = m_ComponentBoxes->GetCombo(row->id);
		if (combo->GetCount() == 0 || combo->GetSelection() != wxNOT_FOUND)
			continue;
		combo->SetSelection(0);
		m_ComponentBoxes->GetConfigureButton(row->id)->Enable(enableConfigure);
	}

	m_ComponentBoxes->Show();
	m_StatusPanel->Hide();
	m_StatusPanel->Reset();
	EnableForwardButton(true);
}

void PluginSelectorPanel::EnableForwardButton(bool enable)
{
	if (wxWindow* grandParent = GetGrandParent())
		if (wxWindow* forward = grandParent->FindWindow(wxID_FORWARD))
			forward->Enable(enable);
}
