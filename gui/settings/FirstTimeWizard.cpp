/*
 * Runs a setup wizard of three pages: language and folders, plug-ins, and BIOS. A forward move
 * first applies the page being left, so the next page works with settings that are already in
 * force. OnPageChanging does this and vetoes the move on failure; OnPageChanged then tells the
 * plug-in or BIOS panel that it is on show. The documents folder is held in two globals,
 * DocumentsFolderMode and CustomDocumentsFolder, from which default folders are worked out.
 * ScopedDocumentsChoice swaps them for a moment to preview a choice that is not applied yet.
 */
#include "gui/settings/FirstTimeWizard.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppFolders.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/BiosSelectorPanel.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/ImportSettingsDialog.h"
#include "gui/settings/LanguageSelectionPanel.h"
#include "gui/settings/PluginSelectorPanel.h"
#include "gui/toolkit/CharHeight.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/RadioPanel.h"
#include "gui/toolkit/StaticText.h"

#include "Utilities/Exceptions.h"

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace
{
	const wxChar* const ConfigGuideAddress = L"https://kolvo.example.org/guides/configuration";

	enum WizardPageNumber
	{
		Page_Usermode = 0,
		Page_Plugins = 1,
		Page_Bios = 2,
	};

	// The documents folder as a choice not yet applied would make it, for
	// the folders that lie below it; the live choice is back at the end.
	class ScopedDocumentsChoice
	{
	public:
		ScopedDocumentsChoice(DocsModeType mode, const wxDirName& custom)
			: m_mode(DocumentsFolderMode)
			, m_custom(CustomDocumentsFolder)
		{
			// The initialisers above have saved the live values by now. Until the destructor runs,
			// everything that reads these globals sees the temporary choice, so keep such objects
			// to the scope of one lookup.
			DocumentsFolderMode = mode;
			CustomDocumentsFolder = custom;
		}
		~ScopedDocumentsChoice()
		{
			DocumentsFolderMode = m_mode;
			CustomDocumentsFolder = m_custom;
		}

	private:
		DocsModeType m_mode;
		wxDirName m_custom;
	};

	// The documents folder: the user's own documents, or a folder of the
	// user's choice. The settings, memory cards, savestates, snapshots and
	// logs lie below it unless their own folders are set.
	class DocumentsFolderPanel : public BaseApplicableConfigPanel
	{
	public:
		explicit DocumentsFolderPanel(wxWindow* parent)
			: BaseApplicableConfigPanel(parent, wxVERTICAL, _("Documents folder"))
		{
			// The row index is cast to DocsModeType and back, so the rows must keep the order of
			// that enum's values.
			const RadioPanelItem items[] = {
				RadioPanelItem(_("User Documents (recommended)"), _("Location: ") + UserDocumentsFolder()),
				RadioPanelItem(_("Custom folder:"), _("Memory cards, savestates, snapshots, logs and settings are kept in the folder below.")),
			};
			m_choice = new kvRadioPanel(this, items);
			m_choice->SetDefaultItem(DocsFolder_User);
			m_choice->Realize();
			m_picker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, _("Select a documents folder for KOLVO"),
				wxDefaultPosition, wxDefaultSize, wxDIRP_USE_TEXTCTRL, wxDefaultValidator, L"DocumentsFolderPicker");

			GetSizer()->Add(m_choice, wxSizerFlags().Expand());
			GetSizer()->Add(m_picker, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 16));
			Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& evt) {
				// Passed on because the wizard's first page binds a further handler for the same
				// event to this panel.
				evt.Skip();
				m_picker->Enable(m_choice->GetSelection() == DocsFolder_Custom);
			});
			ReloadFromSettings();
		}

		kvRadioPanel* GetChoice() const { return m_choice; }
		wxDirPickerCtrl* GetPicker() const { return m_picker; }

		void ReloadFromSettings() override
		{
			m_choice->SetSelection(DocumentsFolderMode);
			// Loaded in either mode, so a custom folder chosen earlier is shown again even while
			// the picker is disabled.
			m_picker->SetPath(CustomDocumentsFolder.ToString());
			m_picker->Enable(DocumentsFolderMode == DocsFolder_Custom);
		}

		void Apply() override
		{
			// Both globals are written only after the custom folder has passed its check, so a
			// throw leaves the old choice whole. With the user's documents chosen, the stored
			// custom folder is kept.
			const DocsModeType mode = DocsModeType(m_choice->GetSelection());
			if (mode == DocsFolder_Custom)
			{
				const wxDirName folder(m_picker->GetPath());
				if (m_picker->GetPath().IsEmpty() || !folder.Mkdir())
					throw Exception::CannotApplySettings(this)
						.SetDiagnosticMessage(L"The custom documents folder is empty or cannot be created: " + m_picker->GetPath())
						.SetUserMessage(_("Please choose a documents folder that exists or can be created."));
				CustomDocumentsFolder = folder;
			}
			DocumentsFolderMode = mode;
		}

		// Where the folder would be by default with the choice shown.
		wxDirName ChosenDefault(FolderId id) const
		{
			// The return value is built before this object is destroyed: the folder is worked out
			// with the choice on show, and the live choice is back when the caller receives it.
			const ScopedDocumentsChoice chosen(DocsModeType(m_choice->GetSelection()), wxDirName(m_picker->GetPath()));
			return GetDefaultFolder(id);
		}

	protected:
		static wxString UserDocumentsFolder()
		{
			// Forces the user mode for the lookup, so the first row names the user's documents
			// folder even while a custom one is in force.
			const ScopedDocumentsChoice user(DocsFolder_User, CustomDocumentsFolder);
			return GetDocumentsFolder().ToString();
		}

		kvRadioPanel* m_choice;
		wxDirPickerCtrl* m_picker;
	};

	// The number is stored in the pointer value itself, with nothing allocated. A page whose
	// client data was never set reads as 0, which is Page_Usermode, so each page must be given its
	// number.
	int PageNumber(wxWindow* page) { return int(reinterpret_cast<intptr_t>(page->GetClientData())); }
} // namespace

// --------------------------------------------------------------------------------------
//  FirstTimeWizard::UsermodePage
// --------------------------------------------------------------------------------------
FirstTimeWizard::UsermodePage::UsermodePage(wxWindow* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
	, m_panel_DocsFolder(nullptr)
{
	SetMinWidth(600);
	wxSizer& sizer = *GetSizer();

	wxPanelWithHelpers* langBox = new wxPanelWithHelpers(this, wxVERTICAL);
	langBox->AddStaticBox(_("Language selector"));
	m_panel_LangSel = new LanguageSelectionPanel(langBox);
	langBox->GetSizer()->Add(m_panel_LangSel, wxSizerFlags().Center().Border(wxALL, 10));
	langBox->GetSizer()->Add(langBox->NewHeading(_("Change the language only if you need to.\nThe system default should be fine for most operating systems.")),
		wxSizerFlags().Expand());
	langBox->GetSizer()->AddSpacer(8);
	sizer.Add(langBox, wxSizerFlags().Expand().Border(wxALL, 4));

	// Spacing is measured in character heights, so it grows with the font.
	const int line = kvGetCharHeight(this);
	sizer.AddSpacer(line * 2);
	kvStaticHeading* welcome = NewHeading(_("Welcome to KOLVO!"));
	welcome->SetBold();
	sizer.Add(welcome, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(line);
	sizer.Add(NewHeading(AddAppName(_("This wizard will help guide you through configuring plugins, memory cards, and BIOS.  "
									  "It is recommended if this is your first time installing %s that you view the readme "
									  "and configuration guide."))),
		wxSizerFlags().Expand());
	sizer.AddSpacer(line);

	// Applied in this order: the default settings folder lies in the documents folder.
	if (!IsPortable())
	{
		// Not made in portable mode; the pointer then stays null, and the settings picker below
		// follows nothing.
		m_panel_DocsFolder = new DocumentsFolderPanel(this);
		sizer.Add(m_panel_DocsFolder, wxSizerFlags().Expand().Border(wxALL, 4));
	}
	m_dirpick_Settings = new DirPickerPanel(this, FolderId_Settings, _("Settings folder"), _("Select a folder for KOLVO settings"));
	// The cast is needed because the panel's type is local to this source file; a null pointer
	// stays null through it.
	if (DocumentsFolderPanel* docs = static_cast<DocumentsFolderPanel*>(m_panel_DocsFolder))
	{
		// A settings folder left at its default moves with the documents folder.
		auto follow = [this, docs](wxCommandEvent& evt) {
			evt.Skip();
			// Reads the controls rather than the settings, as nothing on this page has been
			// applied yet. With the box unticked the user's own settings path is left alone.
			kvCheckBox* useDefault = m_dirpick_Settings->GetUseDefaultCheck();
			if (useDefault && useDefault->GetValue())
				m_dirpick_Settings->SetPickerPath(Path::Normalize(docs->ChosenDefault(FolderId_Settings).ToString()));
		};
		// Bound to the documents panel and not to the page, so events from the settings picker,
		// its sibling, do not end up here.
		docs->Bind(wxEVT_RADIOBUTTON, follow);
		docs->Bind(wxEVT_DIRPICKER_CHANGED, follow);
	}
	sizer.Add(m_dirpick_Settings, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(line * 2);

	const wxString faq = L"file://" + GetDocsFolder().Combine(wxFileName(L"KOLVO_FAQ.pdf")).GetFullPath();
	sizer.Add(new wxHyperlinkCtrl(this, wxID_ANY, _("Configuration Guides (online)"), ConfigGuideAddress,
				  wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, L"ConfigGuideLink"),
		wxSizerFlags().Center().Border(wxALL, 5));
	sizer.Add(new wxHyperlinkCtrl(this, wxID_ANY, _("Readme / FAQ (Offline/PDF)"), faq, wxDefaultPosition,
				  wxDefaultSize, wxHL_DEFAULT_STYLE, L"FaqLink"),
		wxSizerFlags().Center().Border(wxALL, 5));
}

// --------------------------------------------------------------------------------------
//  FirstTimeWizard
// --------------------------------------------------------------------------------------
FirstTimeWizard::FirstTimeWizard(wxWindow* parent)
	: wxWizard(parent, wxID_ANY, AddAppName(_("%s First Time Configuration")))
{
	// The pages come before the panels, which are created as their children. Each later page is
	// given the one before it; the forward links have to wait for SetNext below, when the
	// following page exists.
	m_page_intro = new ApplicableWizardPage(this);
	m_page_plugins = new ApplicableWizardPage(this, m_page_intro);
	m_page_bios = new ApplicableWizardPage(this, m_page_plugins);

	m_panel_Intro = new UsermodePage(m_page_intro);
	m_panel_PluginSel = new PluginSelectorPanel(m_page_plugins);
	m_panel_BiosSel = new BiosSelectorPanel(m_page_bios);

	const std::pair<ApplicableWizardPage*, wxWindow*> pages[] = {
		{m_page_intro, m_panel_Intro}, {m_page_plugins, m_panel_PluginSel}, {m_page_bios, m_panel_BiosSel}};
	for (const auto& page : pages)
	{
		page.first->SetSizer(new wxBoxSizer(wxVERTICAL));
		page.first->GetSizer()->Add(page.second, wxSizerFlags().Expand().Border(wxALL, 4));
	}
	m_page_bios->GetSizer()->AddSpacer(12);
	m_page_bios->GetSizer()->Add(new kvStaticHeading(m_page_bios,
									 _("KOLVO requires a *legal* copy of the PS2 BIOS in order to run games.\nYou cannot use a copy obtained from a friend or the Internet.\nYou must dump the BIOS from your *own* Playstation 2 console.")),
		wxSizerFlags().Expand().Border(wxALL, 4));

	// OnPageChanging reads these numbers back through PageNumber to tell which page is being left.
	m_page_intro->SetClientData(reinterpret_cast<void*>(intptr_t(Page_Usermode)));
	m_page_plugins->SetClientData(reinterpret_cast<void*>(intptr_t(Page_Plugins)));
	m_page_bios->SetClientData(reinterpret_cast<void*>(intptr_t(Page_Bios)));
	m_page_intro->SetNext(m_page_plugins);
	m_page_plugins->SetNext(m_page_bios);

	// Every page goes into the page area: a page left out is placed by the
	// toolkit over the button row.
	GetPageAreaSizer()->Add(m_page_intro);
	GetPageAreaSizer()->Add(m_page_plugins);
	GetPageAreaSizer()->Add(m_page_bios);

	Bind(wxEVT_WIZARD_PAGE_CHANGED, &FirstTimeWizard::OnPageChanged, this);
	Bind(wxEVT_WIZARD_PAGE_CHANGING, &FirstTimeWizard::OnPageChanging, this);
	Bind(wxEVT_LISTBOX_DCLICK, &FirstTimeWizard::OnDoubleClicked, this);
	// The button's event climbs from the page that holds it up to the wizard, so the wizard needs
	// no pointer to the button.
	Bind(wxEVT_BUTTON, &FirstTimeWizard::OnRestartWizard, this, kvID_RestartWizard);
}

FirstTimeWizard::~FirstTimeWizard() = default;

wxWizardPage* FirstTimeWizard::GetFirstPage() const { return m_page_intro; }

void FirstTimeWizard::OnPageChanging(wxWizardEvent& evt)
{
	if (!evt.GetPage())
		return;
	// Back applies nothing; Finish is the forward move off the last page.
	if (!evt.GetDirection())
		return;

	// In this event GetPage is the page being left; in OnPageChanged it is the page just shown.
	const int page = PageNumber(evt.GetPage());
	if (page < 0)
		return;
	if (ApplicableWizardPage* current = wxDynamicCast(GetCurrentPage(), ApplicableWizardPage))
	{
		// ApplyAll runs only when PrepForApply agrees. If either fails, the veto keeps the user on
		// the page, and the question about existing settings below is not reached.
		if (!current->PrepForApply() || !current->GetApplyList().ApplyAll())
		{
			evt.Veto();
			return;
		}
	}

	if (page == Page_Usermode)
	{
		// The file names now point into the settings folder just applied.
		if (wxFileName::FileExists(GetUiSettingsFilename()) || wxFileName::FileExists(GetVmSettingsFilename()))
		{
			// The first page is already applied at this point. Any answer but OK stops the move
			// and does not undo that; the next forward move applies the page and asks again if the
			// files are still there.
			ImportSettingsDialog question(this);
			if (question.ShowModal() != wxID_OK)
				evt.Veto();
		}
	}
}

// Runs after moves in both directions, so going back from the BIOS page calls the plug-in panel's
// OnShown again.
void FirstTimeWizard::OnPageChanged(wxWizardEvent& evt)
{
	if (evt.GetPage() == m_page_plugins)
		m_panel_PluginSel->OnShown();
	else if (evt.GetPage() == m_page_bios)
		m_panel_BiosSel->OnShown();
}

// A double click in a list box on any page climbs up to here and acts as Next, or as Finish on the
// last page, so it passes through the same checks in OnPageChanging.
void FirstTimeWizard::OnDoubleClicked(wxCommandEvent&) { kvPressButton(*this, wxID_FORWARD); }

void FirstTimeWizard::OnRestartWizard(wxCommandEvent& evt)
{
	// The separate return code lets the caller of ShowModal tell a restart from Finish and Cancel.
	// The current page is not applied on this path.
	EndModal(kvID_RestartWizard);
	evt.Skip();
}
