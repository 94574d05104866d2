/*
 * Runs the log window around three parts: a queue that takes text, a sink through which the queue
 * drives the text control, and a colour table that supplies the styles. The sink asks for a flush
 * by posting kvEvt_LogFlush or starting the limiter timer, and both handlers pass control back to
 * the queue on the GUI thread. Menu handlers change the shared options, the emulator settings or
 * the source switches in place. An ordinary close only hides the window; the application is told
 * when it really goes away.
 */
#include "gui/frames/ConsoleLogFrame.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/ConsoleLogSources.h"
#include "gui/frames/ConsoleLogTextCtrl.h"
#include "gui/frames/ConsoleLogWriters.h"
#include "gui/toolkit/FileChooser.h"
#include "gui/toolkit/MessageBoxes.h"
#include "gui/toolkit/MsgButtons.h"

#include "settings/Config.h"

#include <wx/file.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>

wxDEFINE_EVENT(kvEvt_LogTitle, wxCommandEvent);
wxDEFINE_EVENT(kvEvt_LogFlush, wxCommandEvent);

namespace
{
	const wxChar* const DarkThemeName = L"Dark";
	const wxChar* const DefaultThemeName = L"Default";

	// Must agree with the points column in BuildMenus: ids 16, 18 and 19 give 7, 10 and 12, and
	// any other id, MenuId_FontNormal included, gives 8. If the two differ, the radio mark set at
	// the next start will not match the chosen size.
	int FontSizeForMenu(int id)
	{
		switch (id)
		{
			case ConsoleLog::MenuId_FontSmall: return 7;
			case ConsoleLog::MenuId_FontLarge: return 10;
			case ConsoleLog::MenuId_FontHuge: return 12;
			default: return 8;
		}
	}
} // namespace

// --------------------------------------------------------------------------------------
//  Docking and saving
// --------------------------------------------------------------------------------------
wxPoint MainFrameCorner(const wxRect& mainFrame) { return wxPoint(mainFrame.x + mainFrame.width, mainFrame.y); }

// The square reaches one pixel further left than up. For a main frame at (100, 50) that is 800
// wide, the corner is (900, 50) and positions from (891, 42) to (906, 57) snap, both ends
// included.
bool SnapToMainFrameCorner(const wxRect& mainFrame, const wxPoint& position)
{
	const wxPoint corner = MainFrameCorner(mainFrame);
	return wxRect(corner.x - 9, corner.y - 8, 16, 16).Contains(position);
}

bool SaveLogLines(const wxTextCtrl& text, wxFile& file)
{
	const int lines = text.GetNumberOfLines();
	for (int i = 0; i < lines; ++i)
	{
		// GetLineText leaves out the line break, so it is added here. Even an empty line therefore
		// gives two bytes, and a length of 0 below can only mean that the UTF-8 conversion failed.
		const wxString line = text.GetLineText(i) + L"\r\n";
		const wxScopedCharBuffer utf8 = line.utf8_str();
		// wxFile logs its own write error and then reports 0 bytes.
		if (utf8.length() == 0 || file.Write(utf8.data(), utf8.length()) != utf8.length())
		{
			wxLogError(L"Can't save log contents to file.");
			return false;
		}
	}
	return true;
}

// --------------------------------------------------------------------------------------
//  The queue's view of the window
// --------------------------------------------------------------------------------------
long ConsoleLog::QueueSink::GetLastPosition() const { return m_owner.m_TextCtrl->GetLastPosition(); }
void ConsoleLog::QueueSink::Remove(long from, long to) { m_owner.m_TextCtrl->Remove(from, to); }
void ConsoleLog::QueueSink::Clear() { m_owner.m_TextCtrl->Clear(); }
void ConsoleLog::QueueSink::SetInsertionPoint(long pos) { m_owner.m_TextCtrl->SetInsertionPoint(pos); }
void ConsoleLog::QueueSink::Freeze() { m_owner.m_TextCtrl->Freeze(); }
void ConsoleLog::QueueSink::Thaw() { m_owner.m_TextCtrl->Thaw(); }
// Affects text written afterwards. A colour outside the table falls back to the default entry.
void ConsoleLog::QueueSink::SetColorStyle(int color) { m_owner.m_TextCtrl->SetDefaultStyle(m_owner.m_ColorTable[color]); }
void ConsoleLog::QueueSink::WriteText(const wxString& text) { m_owner.m_TextCtrl->WriteText(text); }
void ConsoleLog::QueueSink::ScrollToEnd() { m_owner.m_TextCtrl->ScrollToEnd(); }
// wxQueueEvent takes ownership of the event and may be called from any thread. The other sink
// methods touch the control or the timer and need the GUI thread.
void ConsoleLog::QueueSink::PostFlushRequest() { wxQueueEvent(&m_owner, new wxCommandEvent(kvEvt_LogFlush)); }
// One-shot: OnFlushTimer runs once per request, so the queue has to ask again for another tick.
void ConsoleLog::QueueSink::StartLimiterTimer() { m_owner.m_timer_FlushLimiter.StartOnce(ConsoleLogQueue::LimiterMs); }

// --------------------------------------------------------------------------------------
//  ConsoleLog
// --------------------------------------------------------------------------------------
ConsoleLog::ConsoleLog(wxWindow* parent, const wxString& title, ConsoleLogOptions& options)
	: wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, L"frame")
	, m_conf(options)
	, m_TextCtrl(new ConsoleLogTextCtrl(this))
	, m_timer_FlushLimiter(this)
	, m_sink(*this)
	, m_queue(m_sink)
{
	// Fonts come before the theme because rebuilding them drops the colours. The control gets its
	// default style and font only after both are in the table.
	m_ColorTable.RebuildFonts(m_conf.FontSize);
	SetMenuBar(new wxMenuBar());
	// The cast gives null when there is no application object or it is of another type; the window
	// then keeps its default icon.
	if (KolvoApp* app = dynamic_cast<KolvoApp*>(wxApp::GetInstance()))
		SetIcons(app->GetIconBundle());

	// Any name other than "Dark" counts as light, so an empty or unknown setting still gives a
	// usable window.
	if (m_conf.Theme == DarkThemeName)
		ApplyTheme(true, ConsoleLogDarkBackgroundAtStart());
	else
		ApplyTheme(false, ConsoleLogLightBackground());
	m_TextCtrl->SetDefaultStyle(m_ColorTable[ConsoleLogColorTable::DefaultEntry]);
	m_TextCtrl->SetFont(m_ColorTable[ConsoleLogColorTable::DefaultEntry].GetFont());

	BuildMenus();
	if (!GetStatusBar())
		CreateStatusBar();

	// Done before OnMoved and OnResized are bound, so events sent during this call do not write
	// back into the options being read.
	SetSize(m_conf.DisplayPosition.x, m_conf.DisplayPosition.y, m_conf.DisplaySize.x, m_conf.DisplaySize.y, wxSIZE_AUTO);

	Bind(wxEVT_MENU, &ConsoleLog::OnOpenMenu, this, wxID_OPEN);
	Bind(wxEVT_MENU, &ConsoleLog::OnCloseMenu, this, wxID_CLOSE);
	Bind(wxEVT_MENU, &ConsoleLog::OnSaveMenu, this, wxID_SAVE);
	Bind(wxEVT_MENU, &ConsoleLog::OnClearMenu, this, wxID_CLEAR);
	// This binding and the next cover id ranges, 16-19 and 32-33. A new size or theme id outside
	// its range would have no handler.
	Bind(wxEVT_MENU, &ConsoleLog::OnFontSizeMenu, this, MenuId_FontSmall, MenuId_FontHuge);
	Bind(wxEVT_MENU, &ConsoleLog::OnThemeMenu, this, MenuId_ThemeLight, MenuId_ThemeDark);
	Bind(wxEVT_MENU, &ConsoleLog::OnSourceMenu, this, MenuId_LogSource_Devel);
	Bind(wxEVT_MENU, &ConsoleLog::OnCdvdReadsMenu, this, MenuId_LogSource_CDVD_Info);
	Bind(wxEVT_MENU, &ConsoleLog::OnEnableAllSources, this, MenuId_LogSource_EnableAll);
	Bind(wxEVT_MENU, &ConsoleLog::OnDisableAllSources, this, MenuId_LogSource_DisableAll);
	Bind(wxEVT_CLOSE_WINDOW, &ConsoleLog::OnWindowClose, this);
	Bind(wxEVT_MOVE, &ConsoleLog::OnMoved, this);
	Bind(wxEVT_SIZE, &ConsoleLog::OnResized, this);
	Bind(wxEVT_ACTIVATE, &ConsoleLog::OnActivated, this);
	Bind(kvEvt_LogTitle, &ConsoleLog::OnTitleEvent, this);
	Bind(kvEvt_LogFlush, &ConsoleLog::OnFlushRequest, this);
	Bind(wxEVT_TIMER, &ConsoleLog::OnFlushTimer, this, m_timer_FlushLimiter.GetId());

	// Needs the items made by BuildMenus. Setting a mark from code sends no menu event, so the
	// handlers do not run here.
	RefreshSourceChecks();
	GetMenuBar()->Check(m_conf.Theme == DarkThemeName ? MenuId_ThemeDark : MenuId_ThemeLight, true);

	if (m_conf.Visible)
		Show();
}

ConsoleLog::~ConsoleLog()
{
	// Stopped first, so that no flush is started while the window is being torn down.
	m_timer_FlushLimiter.Stop();
	{
		// Held only while the application is told; it is released at the closing brace, before the
		// queue and the other members are destroyed.
		ProgramLogLockScope lock;
		if (KolvoApp* app = dynamic_cast<KolvoApp*>(wxApp::GetInstance()))
			app->OnProgramLogClosed(GetId());
	}
}

void ConsoleLog::BuildMenus()
{
	// Menus are handed over as they are attached: the submenu to its parent menu, the top menus to
	// the menu bar. None of them is deleted here.
	wxMenu* appearance = new wxMenu();
	const struct
	{
		int id;
		int points;
		const wxChar* label;
		const wxChar* help;
	} sizes[] = {
		{MenuId_FontSmall, 7, L"Small", L"Fits a lot of log in a microcosmically small area."},
		{MenuId_FontNormal, 8, L"Normal", L"It's what I use (the programmer guy)."},
		{MenuId_FontLarge, 10, L"Large", L"Its nice and readable."},
		{MenuId_FontHuge, 12, L"Huge", L"In case you have a really high res display."},
	};
	for (const auto& size : sizes)
		appearance->AppendRadioItem(size.id, wxGetTranslation(size.label), wxGetTranslation(size.help))
			->Check(m_conf.FontSize == size.points);
	appearance->AppendSeparator();
	appearance->AppendRadioItem(MenuId_ThemeLight, _("Light theme"), _("Default soft-tone color scheme."));
	appearance->AppendRadioItem(MenuId_ThemeDark, _("Dark theme"),
		_("Classic black color scheme for people who enjoy having text seared into their optic nerves."));
	appearance->AppendSeparator();
	// Nothing is bound to it: staying on top is the window manager's business here.
	appearance->AppendCheckItem(wxID_ANY, _("Always on Top"),
		_("When checked the log window will be visible over other foreground windows."));

	wxMenu* log = new wxMenu();
	log->Append(wxID_SAVE, _("&Save..."), _("Save log contents to file"));
	log->Append(wxID_CLEAR, _("C&lear"), _("Clear the log window contents"));
	log->AppendSeparator();
	log->AppendSubMenu(appearance, _("Appearance"));
	log->AppendSeparator();
	log->Append(wxID_CLOSE, _("&Close"), _("Close this log window; contents are preserved"));

	wxMenu* sources = new wxMenu();
	sources->AppendCheckItem(MenuId_LogSource_Devel, _("Dev/Verbose"), _("Shows KOLVO developer logs"));
	sources->AppendCheckItem(MenuId_LogSource_CDVD_Info, _("CDVD reads"), _("Shows disk read activity"));
	sources->AppendSeparator();
	const ConsoleLogSlot* slots = ConsoleLogSourceList();
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
	{
		if (slots[i].IsSeparator())
		{
			sources->AppendSeparator();
			continue;
		}
		// The id is the base plus the slot's index, so slot 3 gets base + 3. Separators use up an
		// index without getting an item, which lets OnSourceMenu and RefreshSourceChecks go from
		// id to slot and back by plain arithmetic.
		const int id = ConsoleLogSourceMenuBase + i;
		sources->AppendCheckItem(id, slots[i].Name, slots[i].Description);
		Bind(wxEVT_MENU, &ConsoleLog::OnSourceMenu, this, id);
	}
	sources->AppendSeparator();
	sources->Append(MenuId_LogSource_EnableAll, _("Enable all"), _("Enables all log source filters."));
	sources->Append(MenuId_LogSource_DisableAll, _("Disable all"), _("Disables all log source filters."));

	GetMenuBar()->Append(log, _("&Log"));
	GetMenuBar()->Append(sources, _("&Sources"));
}

// Changes the colour table and the control's background only. A caller that needs a new default
// style has to set it afterwards.
void ConsoleLog::ApplyTheme(bool dark, const wxColour& background)
{
	if (dark)
		m_ColorTable.ApplyDarkScheme();
	else
		m_ColorTable.ApplyLightScheme();
	m_TextCtrl->SetBackgroundColour(background);
	m_TextCtrl->Refresh();
}

// Copies the live switches into the menu marks, not the other way round. While g_AppConfig is
// null, the CDVD item shows as unchecked.
void ConsoleLog::RefreshSourceChecks()
{
	wxMenuBar& bar = *GetMenuBar();
	bar.Check(MenuId_LogSource_Devel, DevConsoleEnabled);
	bar.Check(MenuId_LogSource_CDVD_Info, g_AppConfig && g_AppConfig->EmuSettings.CdvdVerboseReads);
	const ConsoleLogSlot* slots = ConsoleLogSourceList();
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
	{
		wxMenuItem* item = bar.FindItem(ConsoleLogSourceMenuBase + i);
		// A separator's id was never given to an item, and its Enabled pointer must not be
		// followed.
		if (item && !slots[i].IsSeparator() && item->IsCheckable())
			item->Check(*slots[i].Enabled);
	}
}

void ConsoleLog::PostTitle(const wxString& title)
{
	wxCommandEvent* evt = new wxCommandEvent(kvEvt_LogTitle);
	// The clone has its own buffer, so the event shares no string data with the calling thread.
	evt->SetString(title.Clone());
	wxQueueEvent(this, evt);
}

// --------------------------------------------------------------------------------------
//  Menu handlers
// --------------------------------------------------------------------------------------
void ConsoleLog::OnOpenMenu(wxCommandEvent&) { Show(); }
// Close(false) sends a close that may be vetoed, so OnWindowClose hides the window instead of
// destroying it.
void ConsoleLog::OnCloseMenu(wxCommandEvent&) { Close(false); }
void ConsoleLog::OnClearMenu(wxCommandEvent&) { m_TextCtrl->Clear(); }

void ConsoleLog::OnFontSizeMenu(wxCommandEvent& evt)
{
	const int points = FontSizeForMenu(evt.GetId());
	if (points == m_conf.FontSize)
		return;
	m_conf.FontSize = points;
	m_ColorTable.RebuildFonts(points);
	// The rebuilt entries have no colours, so the scheme is applied again. The background has not
	// changed, which is why ApplyTheme is not needed.
	if (m_conf.Theme == DarkThemeName)
		m_ColorTable.ApplyDarkScheme();
	else
		m_ColorTable.ApplyLightScheme();
	// The control keeps its own copy of the style, so it needs a fresh one with the new font.
	// Entry 9 is the plain (160, 160, 160) grey in both schemes.
	m_TextCtrl->SetDefaultStyle(m_ColorTable[9]);
}

void ConsoleLog::OnThemeMenu(wxCommandEvent& evt)
{
	const bool dark = evt.GetId() == MenuId_ThemeDark;
	ApplyTheme(dark, dark ? ConsoleLogDarkBackground() : ConsoleLogLightBackground());
	const wxString name = dark ? DarkThemeName : DefaultThemeName;
	// Picking the current theme stops here, after the repaint. A window built dark starts on a (0,
	// 0, 0) background, so choosing Dark again still moves it to (24, 24, 24) while the options
	// stay as they are.
	if (name == m_conf.Theme)
		return;
	m_conf.Theme = name;
	// Rebuilding clears the colours just applied, hence the second ApplyTheme.
	m_ColorTable.RebuildFonts(m_conf.FontSize);
	ApplyTheme(dark, dark ? ConsoleLogDarkBackground() : ConsoleLogLightBackground());
	m_TextCtrl->SetDefaultStyle(m_ColorTable[9]);
}

void ConsoleLog::OnSourceMenu(wxCommandEvent& evt)
{
	const int id = evt.GetId();
	// The developer switch shares this handler but has no slot, so it is dealt with before the id
	// is turned into an index.
	if (id == MenuId_LogSource_Devel)
	{
		DevConsoleEnabled = evt.IsChecked();
		return;
	}
	const int slot = id - ConsoleLogSourceMenuBase;
	// The range is checked first, so the list is not indexed with a negative or too large slot.
	if (slot < 0 || slot >= ConsoleLogSourceCount || ConsoleLogSourceList()[slot].IsSeparator())
		return;
	*ConsoleLogSourceList()[slot].Enabled = evt.IsChecked();
}

void ConsoleLog::OnCdvdReadsMenu(wxCommandEvent& evt)
{
	if (!g_AppConfig)
		return;
	g_AppConfig->EmuSettings.CdvdVerboseReads = evt.IsChecked();
	// Both copies are kept equal; RefreshSourceChecks reads the one in g_AppConfig.
	EmuConfig.CdvdVerboseReads = g_AppConfig->EmuSettings.CdvdVerboseReads;
}

void ConsoleLog::SetAllSources(bool enabled)
{
	// The developer switch and CDVD reads are not log sources: they stay.
	const ConsoleLogSlot* slots = ConsoleLogSourceList();
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
		if (!slots[i].IsSeparator())
			*slots[i].Enabled = enabled;
	// The marks do not follow the flags by themselves, so they are set again from the new values.
	RefreshSourceChecks();
}

void ConsoleLog::OnEnableAllSources(wxCommandEvent&) { SetAllSources(true); }
void ConsoleLog::OnDisableAllSources(wxCommandEvent&) { SetAllSources(false); }

// --------------------------------------------------------------------------------------
//  Saving
// --------------------------------------------------------------------------------------
int ConsoleLog::OpenLogFileForSave()
{
	FileChooserRequest request;
	request.kind = FileChooserKind::SaveFile;
	request.parent = this;
	request.message = wxString::Format(_("Save %s file"), L"log");
	request.defaultFile = L"log.txt";
	request.wildcard = L"*.txt";
	// The append-or-overwrite question below is the one asked.
	request.confirmOverwrite = false;
	const wxString path = ChooseFileOrFolder(request);
	if (path.IsEmpty())
		return -1;

	wxFile file;
	// Yes appends, No empties the file, and any other answer leaves it untouched and returns -1. A
	// new path is created without the overwrite flag, so a file that appears after this check
	// makes Create fail instead of being overwritten.
	if (wxFile::Exists(path))
	{
		const int answer = ShowMessageBox(_("Save log question"),
			wxString::Format(_("Append log to file '%s' (choosing [No] will overwrite it)?"), path),
			MsgButtons(MsgButtons::Yes | MsgButtons::No | MsgButtons::Cancel));
		if (answer == wxID_YES)
		{
			// wxFile logs "can't open file '%s'" itself.
			if (!file.Open(path, wxFile::write_append, wxS_IRUSR | wxS_IWUSR))
				return -1;
		}
		else if (answer == wxID_NO)
		{
			if (!file.Create(path, true))
				return -1;
		}
		else
			return -1;
	}
	else if (!file.Create(path))
		return -1;
	// A wxFile closes its descriptor when destroyed. Detaching keeps it open, and the caller must
	// then close it.
	return file.Detach();
}

void ConsoleLog::OnSaveMenu(wxCommandEvent&)
{
	const int fd = OpenLogFileForSave();
	if (fd < 0)
		return;
	// Closing logs "can't close file descriptor %d" on failure.
	wxFile file(fd);
	// The result is not needed: a failure has been logged already, and the file is closed either
	// way.
	SaveLogLines(*m_TextCtrl, file);
	file.Close();
}

// --------------------------------------------------------------------------------------
//  Window behaviour
// --------------------------------------------------------------------------------------
void ConsoleLog::OnMoved(wxMoveEvent& evt)
{
	evt.Skip();
	// Positions reported while the window is hidden, minimised or going away are not places the
	// user chose, so they must not replace the saved one.
	if (IsBeingDeleted() || !IsShown() || IsIconized())
		return;
	if (wxWindow* main = GetParent())
	{
		const wxRect mainRect = main->GetScreenRect();
		const wxPoint position = GetScreenPosition();
		// Read before it is overwritten below: only the step from undocked to docked snaps.
		// Dragging the log out of the square clears the flag, so bringing it back snaps again.
		const bool wasDocked = m_conf.AutoDock;
		m_conf.AutoDock = SnapToMainFrameCorner(mainRect, position);
		// A drop into the square snaps; a docked log is placed by the main
		// frame as it moves (one pixel in), and that place is kept.
		const wxPoint corner = MainFrameCorner(mainRect);
		// With the corner at (900, 50), a drop at (895, 48) jumps to the corner, while an already
		// docked log at (899, 50) stays. Move may bring another move event, but AutoDock is set by
		// then, so it does not move the window again.
		if (m_conf.AutoDock && !wasDocked && position != corner)
			Move(corner);
	}
	// Read after the possible Move, so that the snapped place is saved and not the drop point.
	m_conf.DisplayPosition = GetPosition();
}

void ConsoleLog::OnResized(wxSizeEvent& evt)
{
	evt.Skip();
	m_conf.DisplaySize = GetSize();
}

// Keeping the main frame just behind the log is a stacking request that the
// window manager here decides itself.
void ConsoleLog::OnActivated(wxActivateEvent& evt) { evt.Skip(); }

void ConsoleLog::OnWindowClose(wxCloseEvent& evt)
{
	if (evt.CanVeto())
	{
		// Only hidden: the text stays for the next time it is shown. The main
		// frame's "Show Console" item is to follow Visible once it has one.
		evt.Veto();
		Hide();
		// A window without a parent is hidden too, but its Visible option stays as it was.
		if (GetParent())
			m_conf.Visible = false;
		return;
	}
	// A close that cannot be vetoed goes on to the default handler through Skip, which destroys
	// the window. The destructor reports the same id again, so OnProgramLogClosed has to accept it
	// twice.
	if (KolvoApp* app = dynamic_cast<KolvoApp*>(wxApp::GetInstance()))
		app->OnProgramLogClosed(GetId());
	evt.Skip();
}

void ConsoleLog::OnTitleEvent(wxCommandEvent& evt) { SetTitle(evt.GetString()); }
void ConsoleLog::OnFlushRequest(wxCommandEvent&) { m_queue.OnFlushRequest(); }
void ConsoleLog::OnFlushTimer(wxTimerEvent&) { m_queue.OnFlushTimer(); }
