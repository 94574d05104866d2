/*
 * Builds the two CPU pages from shared helpers and moves their choices between the controls and a
 * settings record. LoadFromConfig fills a page from whatever record it is given, while Apply
 * writes to g_AppConfig. Radio positions stand for the recompiler flags in both directions, so the
 * item order, the enum and the conversions have to agree. Restoring defaults changes the controls
 * alone, and the settings follow at the next Apply.
 */
#include "gui/settings/CpuPanels.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/AdvancedCpuOptions.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/RadioPanel.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"

#include "x86emitter/CpuDetect.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>

static_assert(wxID_DEFAULT == 5108, "the restore button carries the library's default-button id");

namespace
{
	// These are positions in the radio panels, so the item arrays in both constructors must list
	// their entries in this order. The EE and IOP panels have only the first two; position 2
	// exists for the vector units alone.
	enum
	{
		ItemInterpreter = 0,
		ItemRecompiler = 1, // zavedER for the vector units
		ItemSuperVu = 2,
	};

	// A radio panel of the items in a group box, starting on the recompiler.
	kvRadioPanel* NewRecompilerChoice(wxWindow* parent, wxStaticBoxSizer& group, const RadioPanelItem* items, size_t count)
	{
		kvRadioPanel* choice = new kvRadioPanel(parent);
		for (size_t i = 0; i < count; ++i)
			choice->Append(items[i]);
		choice->Realize();
		// Only a starting state: LoadFromConfig replaces it with the record's choice.
		choice->SetSelection(ItemRecompiler);
		group.Add(choice, kvSizerFlags::StdExpand(&group));
		return choice;
	}

	// The top of a CPU page: the notice, then the two groups side by side.
	void AddNoticeAndGroups(wxPanelWithHelpers& page, const wxString& notice, wxSizer* left, wxSizer* right)
	{
		wxSizer& sizer = *page.GetSizer();
		sizer.Add(page.NewText(notice), kvSizerFlags::StdExpand(&sizer));

		wxFlexGridSizer* grid = new wxFlexGridSizer(2);
		// Both columns grow with the same proportion, so spare width is shared equally between the
		// two groups.
		grid->AddGrowableCol(0, 1);
		grid->AddGrowableCol(1, 1);
		grid->Add(left, kvSizerFlags::SubGroup(grid));
		grid->Add(right, kvSizerFlags::SubGroup(grid));
		sizer.Add(grid, kvSizerFlags::StdExpand(&sizer));
	}

	// The bottom of a CPU page: a line, the advanced options and the
	// "Restore Defaults" button, which answers with the page's handler and
	// travels on (so the dialog sees a change).
	template <typename Page>
	void AddAdvancedAndRestore(Page& page, wxWindow* advanced, void (Page::*onRestore)(wxCommandEvent&))
	{
		wxSizer& sizer = *page.GetSizer();
		sizer.Add(new wxStaticLine(&page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, L"staticLine"),
			kvSizerFlags::Expand(0, wxALL, 18, &sizer));
		sizer.Add(advanced, kvSizerFlags::StdExpand(&sizer));
		SizerAddSpacer(sizer, 12);

		wxButton* restore =
			new wxButton(&page, wxID_DEFAULT, _("Restore Defaults"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
		sizer.Add(restore, kvSizerFlags::StdButton(&sizer));
		// The handler comes in as a member pointer because it is protected in its page class: the
		// page's constructor may name it, this free function may not. The page is the object it is
		// called on, though the button sends the event.
		restore->Bind(wxEVT_BUTTON, onRestore, &page);
	}

	// The recompiler where its button is usable, else the interpreter.
	void SelectRecompilerIfUsable(kvRadioPanel& choice)
	{
		// IsThisEnabled looks at the button's own state and ignores its parents. A page greyed out
		// as a whole therefore doesn't make the recompiler count as unusable, while an item
		// switched off for a missing CPU feature does.
		wxWindow* recompiler = choice.GetButton(ItemRecompiler);
		choice.SetSelection(recompiler && recompiler->IsThisEnabled() ? ItemRecompiler : ItemInterpreter);
	}

	// The advanced panel answers to its window name, looked up among all the
	// application's windows.
	void RestoreAdvancedDefaults(const wxString& windowName)
	{
		// The cast gives null both when no window has the name and when the one found is of
		// another type; in either case nothing is restored.
		if (auto* advanced = dynamic_cast<BaseAdvancedCpuOptions*>(wxWindow::FindWindowByName(windowName)))
			advanced->RestoreDefaults();
	}

	// Folds two flags into one position, and VuCpuPanel::Apply unfolds it. The second flag matters
	// only when the first is set: (true, true) gives 1, (true, false) gives 2, and (false, true)
	// gives 0 just as (false, false) does.
	int VuSelection(bool recompiled, bool zavedEr)
	{
		if (!recompiled)
			return ItemInterpreter;
		return zavedEr ? ItemRecompiler : ItemSuperVu;
	}

	// Shared by both pages: the page usable only while presets are off.
	void EnableWithoutPresets(wxWindow& page, kvRadioPanel& first, kvRadioPanel& second, const AppConfig& config)
	{
		// Taken from the record being shown, not from the live settings, so a previewed record
		// with presets on locks the page as well.
		const bool usable = !config.EnablePresets;
		first.Enable(usable);
		second.Enable(usable);
		page.Enable(usable);
	}
} // namespace

// --------------------------------------------------------------------------------------
//  EeIopCpuPanel
// --------------------------------------------------------------------------------------
EeIopCpuPanel::EeIopCpuPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent)
{
	// The entries' order gives them their positions: "Interpreter" must stay first and
	// "Recompiler" second, here and for the IOP below, or loading and applying would swap their
	// meaning.
	const RadioPanelItem eeItems[] = {
		RadioPanelItem(_("Interpreter")).SetToolTip(_("Quite possibly the slowest thing in the universe.")),
		RadioPanelItem(_("Recompiler")).SetToolTip(_("Performs just-in-time binary translation of 64-bit MIPS-IV machine code to x86.")),
	};
	const RadioPanelItem iopItems[] = {
		RadioPanelItem(_("Interpreter")).SetToolTip(_("Pretty slow; provided for diagnostic purposes only.")),
		RadioPanelItem(_("Recompiler")).SetToolTip(_("Performs just-in-time binary translation of 32-bit MIPS-I machine code to x86.")),
	};

	// The group names are the emulator's own words, not translated.
	wxStaticBoxSizer* eeGroup = new wxStaticBoxSizer(wxVERTICAL, this, L"EmotionEngine");
	wxStaticBoxSizer* iopGroup = new wxStaticBoxSizer(wxVERTICAL, this, L"IOP");
	EeRecPanel = NewRecompilerChoice(this, *eeGroup, eeItems, WXSIZEOF(eeItems));
	EeCacheCheck = new kvCheckBox(this, _("Enable EE Cache (Slower)"));
	EeCacheCheck->SetToolTip(_("Interpreter only; provided for diagnostic"));
	eeGroup->Add(EeCacheCheck, wxSizerFlags().Expand());
	IopRecPanel = NewRecompilerChoice(this, *iopGroup, iopItems, WXSIZEOF(iopItems));

	AddNoticeAndGroups(*this, _("Notice: Most games are fine with the default options. "), eeGroup, iopGroup);
	AdvancedFpu = new AdvancedOptionsFPU(this);
	AddAdvancedAndRestore(*this, AdvancedFpu, &EeIopCpuPanel::OnRestoreDefaults);
}

void EeIopCpuPanel::LoadFromConfig(const AppConfig& configToLoad, int flags)
{
	const RecompilerSettings& rec = configToLoad.EmuSettings.Cpu.Recompiler;
	EeRecPanel->SetSelection(rec.EnableEE ? ItemRecompiler : ItemInterpreter);
	IopRecPanel->SetSelection(rec.EnableIOP ? ItemRecompiler : ItemInterpreter);
	EnableWithoutPresets(*this, *EeRecPanel, *IopRecPanel, configToLoad);
	EeCacheCheck->SetValue(rec.EnableEECache);

	// Tests one bit, so flags of 2 or 3 load the advanced panel too, while 1 leaves its controls
	// as they are. The call passes LoadEmuSettingsOnly by itself, without LoadSubPanels.
	if (flags & LoadSubPanels)
		AdvancedFpu->LoadFromConfig(configToLoad, LoadEmuSettingsOnly);
}

void EeIopCpuPanel::Apply()
{
	// The advanced panel is in the same apply list and applies itself.
	RecompilerSettings& rec = g_AppConfig->EmuSettings.Cpu.Recompiler;
	// Reverses LoadFromConfig: position 1 stores true and position 0 stores false.
	rec.EnableEE = EeRecPanel->GetSelection() != ItemInterpreter;
	rec.EnableIOP = IopRecPanel->GetSelection() != ItemInterpreter;
	rec.EnableEECache = EeCacheCheck->GetValue();
}

void EeIopCpuPanel::OnRestoreDefaults(wxCommandEvent& evt)
{
	evt.Skip();
	// Goes through the usability test instead of setting position 1 outright, so a disabled
	// recompiler item falls back to the interpreter.
	SelectRecompilerIfUsable(*EeRecPanel);
	SelectRecompilerIfUsable(*IopRecPanel);
	RestoreAdvancedDefaults(L"AdvancedOptionsFPU");
}

// --------------------------------------------------------------------------------------
//  VuCpuPanel
// --------------------------------------------------------------------------------------
VuCpuPanel::VuCpuPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent)
{
	// One array serves both units, so VU0 and VU1 share the same positions, and a new entry needs
	// a matching enum value as well as changes in VuSelection and Apply.
	const RadioPanelItem vuItems[] = {
		RadioPanelItem(_("Interpreter"))
			.SetToolTip(_("Vector Unit Interpreter. Slow and not very compatible. Only use for diagnostics.")),
		RadioPanelItem(_("zavedER Recompiler"))
			.SetToolTip(_("New Vector Unit recompiler with much improved compatibility. Recommended.")),
		RadioPanelItem(_("superVU Recompiler [legacy]"))
			.SetToolTip(_("Useful for diagnosing bugs or clamping issues in the new dOV recompiler.")),
	};

	wxStaticBoxSizer* vu0Group = new wxStaticBoxSizer(wxVERTICAL, this, L"VU0");
	wxStaticBoxSizer* vu1Group = new wxStaticBoxSizer(wxVERTICAL, this, L"VU1");
	Vu0RecPanel = NewRecompilerChoice(this, *vu0Group, vuItems, WXSIZEOF(vuItems));
	Vu1RecPanel = NewRecompilerChoice(this, *vu1Group, vuItems, WXSIZEOF(vuItems));

	AddNoticeAndGroups(*this, _("Notice: Most games are fine with the default options."), vu0Group, vu1Group);
	AdvancedVu = new AdvancedOptionsVU(this);
	AddAdvancedAndRestore(*this, AdvancedVu, &VuCpuPanel::OnRestoreDefaults);
}

void VuCpuPanel::LoadFromConfig(const AppConfig& configToLoad, int flags)
{
	// Set on each load, and OnRestoreDefaults relies on it: without SSE2 the zavedER button is
	// disabled here, so restoring picks the interpreter for both units.
	const bool hasSse2 = HostCpuCaps.Has(CpuFeature_SSE2);
	for (kvRadioPanel* choice : {Vu0RecPanel, Vu1RecPanel})
	{
		choice->EnableItem(ItemRecompiler, hasSse2);
		choice->EnableItem(ItemSuperVu, hasSse2);
	}

	const RecompilerSettings& rec = configToLoad.EmuSettings.Cpu.Recompiler;
	Vu0RecPanel->SetSelection(VuSelection(rec.EnableVU0, rec.UseZavedER0));
	Vu1RecPanel->SetSelection(VuSelection(rec.EnableVU1, rec.UseZavedER1));
	EnableWithoutPresets(*this, *Vu0RecPanel, *Vu1RecPanel, configToLoad);

	// The advanced panel gets the same record as the page, so a preview shows rounding and
	// clamping that belong to the choices above.
	if (flags & LoadSubPanels)
		AdvancedVu->LoadFromConfig(configToLoad, LoadEmuSettingsOnly);
}

void VuCpuPanel::Apply()
{
	RecompilerSettings& rec = g_AppConfig->EmuSettings.Cpu.Recompiler;
	const int vu0 = Vu0RecPanel->GetSelection();
	const int vu1 = Vu1RecPanel->GetSelection();
	// Unfolds the position into two flags: 0 stores false and false, 1 stores true and true, 2
	// stores true and false. Choosing the interpreter thus clears the zavedER flag too, and
	// switching back to a recompiler needs a fresh choice between the two.
	rec.EnableVU0 = vu0 > ItemInterpreter;
	rec.EnableVU1 = vu1 > ItemInterpreter;
	rec.UseZavedER0 = vu0 == ItemRecompiler;
	rec.UseZavedER1 = vu1 == ItemRecompiler;
}

void VuCpuPanel::OnRestoreDefaults(wxCommandEvent& evt)
{
	evt.Skip();
	// Each unit is tested on its own panel, and the result is zavedER or the interpreter, not
	// superVU, whatever was selected before.
	SelectRecompilerIfUsable(*Vu0RecPanel);
	SelectRecompilerIfUsable(*Vu1RecPanel);
	RestoreAdvancedDefaults(L"AdvancedOptionsVU");
}
