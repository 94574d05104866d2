/*
 * Builds the settings page for the picture window and moves its values between the controls and an
 * AppConfig. The constructor creates the controls, lays them out in a grid with a column of boxes
 * below, and ends with a full LoadFromConfig from g_AppConfig. LoadFromConfig fills the window
 * options unless LoadEmuSettingsOnly is set, and fills the two vsync boxes either way. Apply goes
 * in the other direction, straight into g_AppConfig, and raises an error when the zoom or the
 * window size cannot be parsed. Combo box positions double as AspectRatioType values, so the list
 * and the enum have to stay in step.
 */
#include "gui/settings/GsWindowPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/WindowSizing.h"

#include "Utilities/Exceptions.h"

#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
	const int NumericDigits = 5;

	// An empty toolTip leaves the box without one, so callers with nothing to explain can drop the
	// argument.
	kvCheckBox* NewCheck(wxWindow* parent, const wxString& label, const wxString& toolTip = wxEmptyString)
	{
		kvCheckBox* check = new kvCheckBox(parent, label);
		if (!toolTip.IsEmpty())
			check->SetToolTip(toolTip);
		return check;
	}

	wxStaticLine* NewLine(wxWindow* parent)
	{
		return new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, L"staticLine");
	}
} // namespace

GsWindowPanel::GsWindowPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent)
{
	// In AspectRatioType order.
	const wxString aspectRatios[] = {_("Fit to Window/Screen"), _("Standard (4:3)"), _("Widescreen (16:9)")};
	// Apply casts the selected position to AspectRatioType and LoadFromConfig selects by that
	// value, so a missing or extra label would break the mapping. The assert checks the count
	// only; the order must be kept by hand.
	static_assert(WXSIZEOF(aspectRatios) == AspectRatio_MaxCount, "one item per aspect ratio");
	// Read-only, so the user can pick a listed ratio but cannot type one that has no enum value.
	AspectRatioCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, WXSIZEOF(aspectRatios),
		aspectRatios, wxCB_READONLY, wxDefaultValidator, L"comboBox");

	ZoomText = kvNewNumericTextCtrl(this, NumericDigits, wxTE_RIGHT);
	ZoomText->SetToolTip(
		_("Zoom = 100: Fit the entire image to the window without any cropping.\nAbove/Below 100: Zoom In/Out\n0: Automatic-Zoom-In untill "
		  "the black-bars are gone (Aspect ratio is kept, some of the image goes out of screen).\n  NOTE: Some games draw their own "
		  "black-bars, which will not be removed with '0'.\n\nKeyboard: CTRL + NUMPAD-PLUS: Zoom-In, CTRL + NUMPAD-MINUS: Zoom-Out, "
		  "CTRL + NUMPAD-*: Toggle 100/0"));

	DisableResizeBordersCheck = NewCheck(this, _("Disable window resize border"));
	HideMouseCheck = NewCheck(this, _("Always hide mouse cursor"),
		_("Check this to force the mouse cursor invisible inside the GS window; useful if using the mouse as a primary control device "
		  "for gaming.  By default the mouse auto-hides after 2 seconds of inactivity."));
	CloseOnEscCheck = NewCheck(this, _("Hide window when paused"),
		_("Completely closes the often large and bulky GS window when pressing ESC or pausing the emulator."));
	FullscreenOnOpenCheck = NewCheck(this, _("Default to fullscreen mode on open"),
		_("Enables automatic mode switch to fullscreen when starting or resuming emulation. You can still toggle fullscreen display at "
		  "any time using alt-enter."));
	DoubleClickFullscreenCheck = NewCheck(this, _("Double-click toggles fullscreen mode"));
	VsyncCheck = NewCheck(this, _("Wait for Vsync on refresh"),
		_("Vsync eliminates screen tearing but typically has a big performance hit. It usually only applies to fullscreen mode, and "
		  "may not work with all GS plugins."));
	ManagedVsyncCheck = NewCheck(this, _("Dynamically toggle Vsync depending on frame rate (read tooltip!)"),
		_("Enables Vsync when the framerate is exactly at full speed. Should it fall below that, Vsync gets disabled to avoid further "
		  "performance penalties. Note: This currently only works well with Vorm as GS plugin and with it configured to use DX10/11 "
		  "hardware rendering. Any other plugin or rendering mode will either ignore it or produce a black frame that blinks whenever "
		  "the mode switches. It also requires Vsync to be enabled."));

	WidthText = kvNewNumericTextCtrl(this, NumericDigits, wxTE_RIGHT);
	HeightText = kvNewNumericTextCtrl(this, NumericDigits, wxTE_RIGHT);

	// Groups width, x and height into a single grid cell; added one by one they would wrap onto a
	// second row.
	wxBoxSizer* sizeRow = new wxBoxSizer(wxHORIZONTAL);
	sizeRow->Add(WidthText);
	sizeRow->Add(NewStaticText(L"x"), kvSizerFlags::StdSpace(sizeRow));
	sizeRow->Add(HeightText);

	// Items fill the two columns from left to right, so the order of the Add calls pairs each
	// label with its control: six items make three rows.
	wxFlexGridSizer* grid = new wxFlexGridSizer(2, 4, 4);
	grid->AddGrowableCol(1);
	const kvAlignment centreVertical(kvAlignment::CentreVertical);
	grid->Add(NewStaticText(_("Aspect Ratio:")), centreVertical.MakeSizerFlags(wxSizerFlags(), grid));
	grid->Add(AspectRatioCombo, wxSizerFlags().Expand());
	grid->Add(NewStaticText(_("Custom Window Size:")), centreVertical.MakeSizerFlags(wxSizerFlags(), grid));
	grid->Add(sizeRow, wxSizerFlags().Right());
	grid->Add(NewStaticText(_("Zoom:")), kvSizerFlags::StdSpace(grid));
	grid->Add(ZoomText);

	wxSizer& sizer = *GetSizer();
	sizer.Add(grid, kvSizerFlags::StdSpace(&sizer));
	for (kvCheckBox* check : {DisableResizeBordersCheck, HideMouseCheck, CloseOnEscCheck})
		SizerAddExpand(sizer, check);
	SizerAddExpand(sizer, NewLine(this));
	SizerAdd(sizer, FullscreenOnOpenCheck);
	SizerAdd(sizer, DoubleClickFullscreenCheck);
	SizerAddExpand(sizer, NewLine(this));
	SizerAdd(sizer, VsyncCheck);
	SizerAdd(sizer, ManagedVsyncCheck);

	// The whole page centred across the book.
	wxBoxSizer* centred = new wxBoxSizer(wxVERTICAL);
	centred->Add(&sizer, wxSizerFlags().CentreHorizontal());
	// The false keeps the previous sizer from being deleted. It now sits inside centred, and the
	// default would destroy it together with the layout just built.
	SetSizer(centred, false);

	// Needs all the controls above to exist. Flags of 0 load the window options as well as the
	// vsync boxes.
	LoadFromConfig(*g_AppConfig, 0);
}

void GsWindowPanel::LoadFromConfig(const AppConfig& configToLoad, int flags)
{
	// Leaves edits to the window options that are not yet applied alone when only the emulator
	// settings are to be shown.
	if (!(flags & LoadEmuSettingsOnly))
	{
		const GSWindowOptions& window = configToLoad.GSWindow;
		CloseOnEscCheck->SetValue(window.CloseOnEsc);
		FullscreenOnOpenCheck->SetValue(window.DefaultToFullscreen);
		HideMouseCheck->SetValue(window.AlwaysHideMouse);
		DisableResizeBordersCheck->SetValue(window.DisableResizeBorders);
		DoubleClickFullscreenCheck->SetValue(window.IsToggleFullscreenOnDoubleClick);
		// A record that was not sanity-checked may hold any number.
		if (window.AspectRatio >= AspectRatio_Stretch && window.AspectRatio < AspectRatio_MaxCount)
			AspectRatioCombo->SetSelection(window.AspectRatio);
		// ChangeValue: a fill is no change the dialog's Apply should see.
		ZoomText->ChangeValue(window.Zoom.ToString());
		// Written as plain decimal digits, which Apply reads back with ToLong: a width of 640
		// shows as "640".
		WidthText->ChangeValue(wxString::Format(L"%d", window.WindowSize.GetWidth()));
		HeightText->ChangeValue(wxString::Format(L"%d", window.WindowSize.GetHeight()));
	}

	const GsSettings& gs = configToLoad.EmuSettings.Gs;
	VsyncCheck->SetValue(gs.VsyncEnable);
	ManagedVsyncCheck->SetValue(gs.ManagedVsync);
	// While presets are on, the boxes still show the record's values but cannot be clicked.
	VsyncCheck->Enable(!configToLoad.EnablePresets);
	ManagedVsyncCheck->Enable(!configToLoad.EnablePresets);
}

void GsWindowPanel::Apply()
{
	GSWindowOptions& window = g_AppConfig->GSWindow;
	window.CloseOnEsc = CloseOnEscCheck->GetValue();
	window.DefaultToFullscreen = FullscreenOnOpenCheck->GetValue();
	window.AlwaysHideMouse = HideMouseCheck->GetValue();
	window.DisableResizeBorders = DisableResizeBordersCheck->GetValue();
	const int ratio = AspectRatioCombo->GetSelection();
	// The combo box has no selection if the first load met a ratio outside the enum, for instance
	// 5 when there are three items. The stored ratio is then kept instead of being overwritten
	// with wxNOT_FOUND.
	if (ratio != wxNOT_FOUND)
		window.AspectRatio = static_cast<AspectRatioType>(ratio);

	// A zoom that is no number leaves the apply with its parse error.
	window.Zoom = FixedInt::FromString(ZoomText->GetValue());

	GsSettings& gs = g_AppConfig->EmuSettings.Gs;
	gs.VsyncEnable = VsyncCheck->GetValue();
	gs.ManagedVsync = ManagedVsyncCheck->GetValue();
	window.IsToggleFullscreenOnDoubleClick = DoubleClickFullscreenCheck->GetValue();

	long width = 0;
	long height = 0;
	// ToLong succeeds only if the whole text is a number: "640" gives 640, while "640x" or an
	// empty field fails. Either failure ends in the exception, so WindowSize is never set from one
	// good and one bad field.
	if (!WidthText->GetValue().ToLong(&width) || !HeightText->GetValue().ToLong(&height))
	{
		throw Exception::CannotApplySettings(this)
			.SetDiagnosticMessage(L"User submitted non-numeric window size parameters!")
			.SetUserMessage(_("Invalid window dimensions specified: Size cannot contain non-numeric digits! >_<"));
	}
	window.WindowSize = wxSize(width, height);
}
