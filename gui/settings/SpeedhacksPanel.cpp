/*
 * Moves the speed-hack settings between an AppConfig record and the page's controls, with
 * SpeedhackControlValues as the step between. Loading runs from LoadFromConfig through
 * SpeedhackControlsFromConfig to SetControlValues; Apply goes the other way, through
 * GetControlValues and SpeedhackControlsToConfig into g_AppConfig. The conversion, step and
 * level-text functions touch no widgets, so they can be used without a window. The constructor
 * leaves the level texts empty, so a load has to follow before the page is shown. Event handlers
 * change only the controls, and g_AppConfig is written in Apply alone.
 */
#include "gui/settings/SpeedhacksPanel.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/StaticText.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>

SpeedhackControlValues SpeedhackControlsFromConfig(const AppConfig& config, const SpeedhackControlValues& current, int flags)
{
	const SpeedhackSettings& hacks = config.EmuSettings.Speedhacks;
	SpeedhackControlValues values;
	values.EnableSpeedHacks = config.EnableSpeedHacks;
	// The stored rate counts from 0 and the slider from 1, so rate 2 is shown as position 3. The
	// VU value below needs no such shift.
	values.EeSlider = hacks.EECycleRate + 1;
	values.VuSlider = hacks.VUCycleSteal;
	values.FastCdvd = hacks.fastCDVD;
	values.IntcStat = hacks.IntcStat;
	values.WaitLoop = hacks.WaitLoop;
	values.VuFlagHack = hacks.vuFlagHack;
	// Presets do not choose the VU1 thread: it depends on the user's machine.
	values.VuThread = (flags & BaseApplicableConfigPanel_WithConfig::LoadEmuSettingsOnly) ? current.VuThread : bool(hacks.vuThread);
	return values;
}

// The reverse of SpeedhackControlsFromConfig; a field added to one has to be added to the other.
// It takes no flags: the MTVU box is stored whether presets are on or not.
void SpeedhackControlsToConfig(const SpeedhackControlValues& values, AppConfig& config)
{
	SpeedhackSettings& hacks = config.EmuSettings.Speedhacks;
	config.EnableSpeedHacks = values.EnableSpeedHacks;
	// Position 3 is stored as rate 2. The slider's lower end of 1 matters here: position 0 would
	// give -1, which the cast turns into 255.
	hacks.EECycleRate = uint8_t(values.EeSlider - 1);
	hacks.VUCycleSteal = uint8_t(values.VuSlider);
	hacks.WaitLoop = values.WaitLoop;
	hacks.fastCDVD = values.FastCdvd;
	hacks.IntcStat = values.IntcStat;
	hacks.vuFlagHack = values.VuFlagHack;
	hacks.vuThread = values.VuThread;
}

// Up means towards the minimum and down towards the maximum, as in the wx scroll events. In the
// range 1 to 3, a page down from 2 gives 3, another one stays at 3, and a line up then gives 2.
int SliderStepValue(int value, int minValue, int maxValue, wxEventType step)
{
	if (step == wxEVT_SCROLL_LINEUP || step == wxEVT_SCROLL_PAGEUP)
		return value > minValue ? value - 1 : value;
	if (step == wxEVT_SCROLL_LINEDOWN || step == wxEVT_SCROLL_PAGEDOWN)
		return value < maxValue ? value + 1 : value;
	if (step == wxEVT_SCROLL_TOP)
		return minValue;
	if (step == wxEVT_SCROLL_BOTTOM)
		return maxValue;
	// Other event types, such as dragging the thumb, leave the value as it is.
	return value;
}

// Takes the slider position, not the stored rate: the default rate 0 is position 1. The cases must
// match the range 1 to 3 given to the slider in the constructor.
wxString EeCycleRateLevelText(int sliderPosition)
{
	switch (sliderPosition)
	{
		case 1:
			return _("1 - Default cyclerate. This closely matches the actual speed of a real PS2 EmotionEngine.");
		case 2:
			return _("2 - Reduces the EE's cyclerate by about 33%.  Mild speedup for most games with high compatibility.");
		case 3:
			return _("3 - Reduces the EE's cyclerate by about 50%.  Moderate speedup, but *will* cause stuttering audio on many FMVs.");
		// Not reached while the slider keeps its range; it is there so that every path returns a
		// string.
		default:
			return L"Unreachable Warning Suppressor!!";
	}
}

// Position and stored value are the same number here, starting at 0, unlike the EE slider's.
wxString VuCycleStealLevelText(int value)
{
	switch (value)
	{
		case 0:
			return _("0 - Disables VU Cycle Stealing.  Most compatible setting!");
		case 1:
			return _("1 - Mild VU Cycle Stealing.  Lower compatibility, but some speedup for most games.");
		case 2:
			return _("2 - Moderate VU Cycle Stealing.  Even lower compatibility, but significant speedups in some games.");
		case 3:
			return _("3 - Maximum VU Cycle Stealing.  Usefulness is limited, as this will cause flickering visuals or slowdown in most "
					 "games.");
		default:
			return L"Unreachable Warning Suppressor!!";
	}
}

namespace
{
	// A slider with its level text in a titled group; both share the tool tip.
	wxStaticBoxSizer* NewSliderGroup(wxWindow* column, const wxString& title, int minValue, int maxValue, const wxString& toolTip,
		wxSlider*& slider, kvStaticHeading*& levelText)
	{
		// Slider and text are made as children of the static box, not of the column, because wx
		// expects the controls inside a static box sizer to belong to its box. The two reference
		// parameters hand the new controls back, which is how the constructor's calls fill the
		// panel's member pointers.
		wxStaticBoxSizer* group = new wxStaticBoxSizer(wxVERTICAL, column, title);
		// The first minValue is the starting position, the second the lower end of the range.
		slider = new wxSlider(group->GetStaticBox(), wxID_ANY, minValue, minValue, maxValue, wxDefaultPosition, wxDefaultSize,
			wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS, wxDefaultValidator, L"slider");
		// With at most four positions, a larger step would jump over levels, so keys and clicks on
		// the track are set to move by one.
		slider->SetLineSize(1);
		slider->SetPageSize(1);
		levelText = new kvStaticHeading(group->GetStaticBox(), wxEmptyString);
		// Three lines whatever the level, so the page does not jump.
		levelText->SetHeight(3);
		slider->SetToolTip(toolTip);
		levelText->SetToolTip(toolTip);
		group->Add(slider, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 8));
		group->Add(levelText, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 8));
		return group;
	}

	// The sizer must be the one whose static box is passed as parent, so that the check box is
	// laid out inside the box that owns it.
	kvCheckBox* NewHackCheck(wxWindow* parent, wxSizer& sizer, const wxString& label, const wxString& description, const wxString& toolTip)
	{
		kvCheckBox* check = new kvCheckBox(parent, label, description);
		check->SetToolTip(toolTip);
		sizer.Add(check, wxSizerFlags().Expand());
		return check;
	}
} // namespace

SpeedhacksPanel::SpeedhacksPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent)
{
	m_check_Enable = new kvCheckBox(this, _("Enable speedhacks"),
		_("Speedhacks usually improve emulation speed, but can cause glitches, broken audio, and false FPS readings.  When having "
		  "emulation problems, disable this panel first."));
	m_check_Enable->SetToolTip(_("A safe and easy way to make sure that all speedhacks are completely disabled."));

	// Each column is a panel of its own, so UpdateHackControls can disable everything in it with
	// one call on the column.
	wxPanelWithHelpers* left = new wxPanelWithHelpers(this, wxVERTICAL);
	wxPanelWithHelpers* right = new wxPanelWithHelpers(this, wxVERTICAL);
	left->SetMinWidth(300);
	right->SetMinWidth(300);
	const wxSizerFlags group = wxSizerFlags().Expand().Border(wxALL, 4);

	// Left column: the EE rate and the other hacks.
	left->GetSizer()->Add(NewSliderGroup(left, _("EE Cyclerate [Not Recommended]"), 1, 3,
							  _("Setting higher values on this slider effectively reduces the clock speed of the EmotionEngine's R5900 "
								"core cpu, and typically brings big speedups to games that fail to utilize the full potential of the real "
								"PS2 hardware."),
							  m_slider_eecycle, m_msg_eecycle),
		group);
	wxStaticBoxSizer* other = new wxStaticBoxSizer(wxVERTICAL, left, _("Other Hacks"));
	m_check_intc = NewHackCheck(other->GetStaticBox(), *other, _("Enable INTC Spin Detection"),
		_("Huge speedup for some games, with almost no compatibility side effects. [Recommended]"),
		_("This hack works best for games that use the INTC Status register to wait for vsyncs, which includes primarily non-3D RPG "
		  "titles. Games that do not use this method of vsync will see little or no speedup from this hack."));
	m_check_waitloop = NewHackCheck(other->GetStaticBox(), *other, _("Enable Wait Loop Detection"),
		_("Moderate speedup for some games, with no known side effects. [Recommended]"),
		_("Primarily targetting the EE idle loop at address 0x81FC0 in the kernel, this hack attempts to detect loops whose bodies are "
		  "guaranteed to result in the same machine state for every iteration until a scheduled event triggers emulation of another "
		  "unit.  After a single iteration of such loops, we advance to the time of the next event or the end of the processor's "
		  "timeslice, whichever comes first."));
	m_check_fastCDVD = NewHackCheck(other->GetStaticBox(), *other, _("Enable fast CDVD"),
		_("Fast disc access, less loading times. [Not Recommended]"),
		_("Check HDLoader compatibility lists for known games that have issues with this. (Often marked as needing 'mode 1' or 'slow "
		  "DVD'"));
	left->GetSizer()->Add(other, group);

	// Right column: VU stealing, the zavedER hacks and the restore button.
	right->GetSizer()->Add(NewSliderGroup(right, _("VU Cycle Stealing [Not Recommended]"), 0, 3,
							   _("This slider controls the amount of cycles the VU unit steals from the EmotionEngine.  Higher values "
								 "increase the number of cycles stolen from the EE for each VU microprogram the game runs."),
							   m_slider_vustealer, m_msg_vustealer),
		group);
	wxStaticBoxSizer* vuHacks = new wxStaticBoxSizer(wxVERTICAL, right, _("zavedER Hacks"));
	m_check_vuFlagHack = NewHackCheck(vuHacks->GetStaticBox(), *vuHacks, _("dOV Flag Hack"),
		_("Good Speedup and High Compatibility; may cause bad graphics... [Recommended]"),
		_("Updates Status Flags only on blocks which will read them, instead of all the time. This is safe most of the time, and Ruzar "
		  "UD does something similar by default."));
	m_check_vuThread = NewHackCheck(vuHacks->GetStaticBox(), *vuHacks, _("MTVU (Multi-Threaded zavedER1)"),
		_("Good Speedup and High Compatibility; may cause hanging... [Recommended if 3+ cores]"),
		_("Runs VU1 on its own thread (zavedER1-only). Generally a speedup on CPUs with 3 or more cores. This is safe for most games, "
		  "but a few games are incompatible and may hang. In the case of GS limited games, it may be a slowdown (especially on dual "
		  "core CPUs)."));
	right->GetSizer()->Add(vuHacks, group);
	right->GetSizer()->AddSpacer(4);
	// The button belongs to the right column, so it is greyed out along with it. Its click is a
	// command event and climbs to this page, where it is bound by id below.
	m_button_Defaults = new wxButton(right, ID_RestoreDefaults, _("Restore Defaults"), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, L"button");
	m_button_Defaults->SetToolTip(_("Resets all speedhack options to their defaults, which consequently turns them all OFF."));
	right->GetSizer()->Add(m_button_Defaults, wxSizerFlags().Right().Border(wxALL, 4));

	// Both columns grow with equal weight and so share any extra width. The grid is kept as a
	// member because UpdateHackControls finds the columns through it.
	m_hackGrid = new wxFlexGridSizer(2, 0, 0);
	m_hackGrid->AddGrowableCol(0, 1);
	m_hackGrid->AddGrowableCol(1, 1);
	m_hackGrid->Add(left, wxSizerFlags().Expand());
	m_hackGrid->Add(right, wxSizerFlags().Expand());

	wxSizer& sizer = *GetSizer();
	// The master box stays outside the grid. Inside it, unticking the box would disable the box
	// itself, and it could not be ticked again.
	sizer.Add(m_check_Enable, wxSizerFlags().Expand());
	sizer.Add(new wxStaticLine(this), wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 20));
	sizer.AddSpacer(4);
	sizer.Add(m_hackGrid, wxSizerFlags().Expand());

	// Scroll events are not command events: they do not climb from the
	// column panels, so they are bound on the sliders themselves. Only the
	// Windows slider jumps by its own page size; elsewhere the widget already
	// moves one position per step, and stepping again would skip one.
#ifdef __WXMSW__
	for (wxSlider* slider : {m_slider_eecycle, m_slider_vustealer})
		for (wxEventType step : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
				 wxEVT_SCROLL_PAGEDOWN})
			slider->Bind(step, &SpeedhacksPanel::SliderStepByOne);
#endif
	// The value-changed event as well: not every platform ends a keyboard
	// step with a scroll-changed event.
	m_slider_eecycle->Bind(wxEVT_SCROLL_CHANGED, &SpeedhacksPanel::OnEeSliderChanged, this);
	m_slider_vustealer->Bind(wxEVT_SCROLL_CHANGED, &SpeedhacksPanel::OnVuSliderChanged, this);
	// One movement may send both kinds of event. The handlers just read the slider again, so a
	// second run sets the same text.
	m_slider_eecycle->Bind(wxEVT_SLIDER, &SpeedhacksPanel::OnEeSliderChanged, this);
	m_slider_vustealer->Bind(wxEVT_SLIDER, &SpeedhacksPanel::OnVuSliderChanged, this);
	// Check box events from the columns climb to this page as well; the id keeps the hack boxes
	// from running this handler.
	Bind(wxEVT_CHECKBOX, &SpeedhacksPanel::OnEnableToggled, this, m_check_Enable->GetId());
	Bind(wxEVT_BUTTON, &SpeedhacksPanel::OnRestoreDefaults, this, ID_RestoreDefaults);
}

// Reads the controls as they stand, in slider positions, and also while they are disabled.
// Unticking the master box therefore does not lose the choices below it: they are stored along
// with the switch turned off.
SpeedhackControlValues SpeedhacksPanel::GetControlValues() const
{
	SpeedhackControlValues values;
	values.EnableSpeedHacks = m_check_Enable->GetValue();
	values.EeSlider = m_slider_eecycle->GetValue();
	values.VuSlider = m_slider_vustealer->GetValue();
	values.FastCdvd = m_check_fastCDVD->GetValue();
	values.IntcStat = m_check_intc->GetValue();
	values.WaitLoop = m_check_waitloop->GetValue();
	values.VuFlagHack = m_check_vuFlagHack->GetValue();
	values.VuThread = m_check_vuThread->GetValue();
	return values;
}

// Setting a slider from code sends no event, so the change handlers do not run and the two level
// texts have to be set here. The values must already be within the sliders' ranges.
void SpeedhacksPanel::SetControlValues(const SpeedhackControlValues& values)
{
	m_check_Enable->SetValue(values.EnableSpeedHacks);
	m_slider_eecycle->SetValue(values.EeSlider);
	m_slider_vustealer->SetValue(values.VuSlider);
	SetEeLevelText(values.EeSlider);
	SetVuLevelText(values.VuSlider);
	m_check_fastCDVD->SetValue(values.FastCdvd);
	m_check_intc->SetValue(values.IntcStat);
	m_check_waitloop->SetValue(values.WaitLoop);
	m_check_vuFlagHack->SetValue(values.VuFlagHack);
	m_check_vuThread->SetValue(values.VuThread);
}

void SpeedhacksPanel::SetEeLevelText(int position)
{
	m_msg_eecycle->SetLabel(EeCycleRateLevelText(position));
}

void SpeedhacksPanel::SetVuLevelText(int value)
{
	m_msg_vustealer->SetLabel(VuCycleStealLevelText(value));
}

// Used for the stored settings, for previews of a preset and for Restore Defaults; the record
// decides both the values and whether they can be edited.
void SpeedhacksPanel::LoadFromConfig(const AppConfig& configToLoad, int flags)
{
	// The controls are read before they are overwritten, because with LoadEmuSettingsOnly the MTVU
	// box has to get back the value it shows now.
	SetControlValues(SpeedhackControlsFromConfig(configToLoad, GetControlValues(), flags));

	// The MTVU box keeps its own enabled state: presets leave it to the user.
	const bool editable = !configToLoad.EnablePresets;
	// These controls are disabled one by one, the columns as a whole by UpdateHackControls. With
	// presets on and the master box ticked, these seven are grey while the MTVU box and the
	// restore button can still be used; with the master box unticked, the columns are grey
	// altogether.
	for (wxWindow* control : std::initializer_list<wxWindow*>{m_check_Enable, m_slider_eecycle, m_slider_vustealer, m_check_vuFlagHack,
			 m_check_intc, m_check_waitloop, m_check_fastCDVD})
		control->Enable(editable);

	// Setting the master box from code sends no event either, so OnEnableToggled does not do this
	// for us.
	UpdateHackControls();
	Layout();
}

// Disabling a wx window also disables its children, yet each child keeps its own state. When a
// column is enabled again, controls that LoadFromConfig switched off for a preset therefore stay
// off. GetWindow gives null for grid items that are not windows, such as spacers.
void SpeedhacksPanel::UpdateHackControls()
{
	const bool enabled = m_check_Enable->GetValue();
	for (wxSizerItem* item : m_hackGrid->GetChildren())
		if (wxWindow* window = item->GetWindow())
			window->Enable(enabled);
}

// Stores everything the page shows, changed or not. While a preset is on, the controls hold the
// preset's values, and this is how those reach the live settings.
void SpeedhacksPanel::Apply()
{
	SpeedhackControlsToConfig(GetControlValues(), *g_AppConfig);
	// The user's choice now counts, not the command line's "nohacks".
	wxGetApp().Overrides.speedhacksOff = false;
}

void SpeedhacksPanel::OnEnableToggled(wxCommandEvent& evt)
{
	UpdateHackControls();
	evt.Skip();
}

// Loads a copy of the live settings in which only the speed-hack record is fresh, so nothing is
// stored until Apply. Presets are off in the copy to leave the controls editable. The flags are 0,
// not LoadEmuSettingsOnly, so the MTVU box goes back to its default as well.
void SpeedhacksPanel::OnRestoreDefaults(wxCommandEvent& evt)
{
	AppConfig defaults(*g_AppConfig);
	defaults.EmuSettings.Speedhacks = SpeedhackSettings();
	defaults.EnablePresets = false;
	LoadFromConfig(defaults, 0);
	evt.Skip();
}

// Bound to a scroll event and to the slider's command event. It can serve both because
// wxScrollEvent derives from wxCommandEvent and the position is read from the slider, not from the
// event.
void SpeedhacksPanel::OnEeSliderChanged(wxCommandEvent& evt)
{
	SetEeLevelText(m_slider_eecycle->GetValue());
	evt.Skip();
}

void SpeedhacksPanel::OnVuSliderChanged(wxCommandEvent& evt)
{
	SetVuLevelText(m_slider_vustealer->GetValue());
	evt.Skip();
}

// Static because it needs nothing from the page: the slider comes from the event, so one function
// serves both, each with its own range. A sender that is not a slider is left alone, and the event
// is passed on in either case.
void SpeedhacksPanel::SliderStepByOne(wxScrollEvent& evt)
{
	if (wxSlider* slider = wxDynamicCast(evt.GetEventObject(), wxSlider))
		slider->SetValue(SliderStepValue(slider->GetValue(), slider->GetMin(), slider->GetMax(), evt.GetEventType()));
	evt.Skip();
}
