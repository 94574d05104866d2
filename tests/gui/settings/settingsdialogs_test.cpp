// The settings dialogs of the menus: their pages in order, one instance per
// type, the presets row (a preview that changes nothing live until OK) and
// the command-line override checks.
#include "EmulationPagesTestDialog.h"
#include "SettingsFixture.h"

#include "gui/app/App.h"
#include "gui/app/AppResources.h"
#include "gui/app/LogSourceSettings.h"
#include "gui/settings/LogOptionsPanels.h"
#include "gui/settings/OpenOrFocusDialog.h"
#include "gui/settings/SettingsDialogs.h"
#include "gui/toolkit/CheckBox.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/ModalAnswerer.h"

#include "settings/TraceLog.h"

#include "Utilities/IniInterface.h"

#include <wx/checkbox.h>
#include <wx/slider.h>

KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// TEST_F takes the suite's name from the class name it is given, so the alias gives these
	// tests a name of their own without adding anything to the fixture.
	typedef SettingsFixture SettingsDialogsTest;

	std::vector<int> PageIcons(PagedSettingsDialog& dialog)
	{
		std::vector<int> icons;
		wxListbook* book = dialog.GetPageBook();
		// A dialog without a book yields an empty list.
		for (size_t i = 0; book && i < book->GetPageCount(); ++i)
			icons.push_back(book->GetPageImage(i));
		return icons;
	}

} // namespace

TEST_F(SettingsDialogsTest, DialogsShowTheirPagesInOrder)
{
	const std::vector<wxString> emulation = {wxT("EE/IOP"), wxT("VUs"), wxT("GS"), wxT("GS Window"), wxT("Speedhacks"), wxT("Game Fixes")};
	EmulationSettingsDialog* core = OpenOrFocusDialog<EmulationSettingsDialog>();
	EXPECT_EQ(PageTexts(*core), emulation);
	// A second request for an open dialog returns the same window, so the pointers in this test
	// stay usable throughout.
	EXPECT_EQ(OpenOrFocusDialog<EmulationSettingsDialog>(), core);
	EXPECT_EQ(core->GetName(), wxT("Dialog:CoreSettings"));

	const std::vector<wxString> components = {wxT("Plugins"), wxT("BIOS"), wxT("Folders")};
	ComponentsDialog* comps = OpenOrFocusDialog<ComponentsDialog>();
	EXPECT_EQ(PageTexts(*comps), components);
	EXPECT_EQ(comps->GetName(), wxT("Dialog:AppSettings"));
	EXPECT_TRUE(comps->GetTitle().StartsWith(wxT("Components Selectors - ")));

	InterfaceConfigDialog* appearance = OpenOrFocusDialog<InterfaceConfigDialog>();
	EXPECT_EQ(PageTexts(*appearance), std::vector<wxString>{wxT("Appearance")});
	EXPECT_TRUE(appearance->GetTitle().StartsWith(wxT("Appearance/Themes - ")));

	const ConfigIconIndices& icon = wxGetApp().GetResourceCache().ConfigIconIds;
	// Several pages share a picture: the first three emulation pages and the BIOS page all use the
	// Cpu icon.
	EXPECT_EQ(PageIcons(*core), (std::vector<int>{icon.Cpu, icon.Cpu, icon.Cpu, icon.Video, icon.Speedhacks, icon.Gamefixes}));
	EXPECT_EQ(PageIcons(*comps), (std::vector<int>{icon.Plugins, icon.Cpu, icon.Paths}));
	EXPECT_EQ(PageIcons(*appearance), std::vector<int>{icon.Appearance});
	// If all indices were equal, the comparisons above would pass whatever the pages showed.
	EXPECT_NE(icon.Cpu, icon.Video);

	TraceLogSettingsDialog* trace = OpenOrFocusDialog<TraceLogSettingsDialog>();
	EXPECT_EQ(trace->GetName(), wxT("Dialog:TraceLogSettings"));
	EXPECT_EQ(trace->GetTitle(), wxT("Trace Logging"));
}

TEST_F(SettingsDialogsTest, EachDialogIsAtLeastItsWidthAndOpensOnItsRememberedPage)
{
	// The pages are remembered by label, and the labels are set before the dialogs open because
	// they are read on opening. "Speedhacks" is the fifth emulation page, index 4, and "Folders"
	// the third component page, index 2.
	g_AppConfig->SysSettingsTabName = wxT("Speedhacks");
	g_AppConfig->ComponentsTabName = wxT("Folders");
	EmulationSettingsDialog* core = OpenOrFocusDialog<EmulationSettingsDialog>();
	ComponentsDialog* comps = OpenOrFocusDialog<ComponentsDialog>();
	InterfaceConfigDialog* appearance = OpenOrFocusDialog<InterfaceConfigDialog>();
	TraceLogSettingsDialog* trace = OpenOrFocusDialog<TraceLogSettingsDialog>();
	PumpFor(50);
	EXPECT_GE(core->GetMinWidth(), 580);
	EXPECT_GE(comps->GetMinWidth(), 650);
	EXPECT_GE(appearance->GetMinWidth(), 425);
	EXPECT_GE(trace->GetMinWidth(), 720);
	EXPECT_EQ(core->GetPageBook()->GetSelection(), 4);
	EXPECT_EQ(comps->GetPageBook()->GetSelection(), 2);

	// Shown again on the next opening; "/" in a label stays as it is.
	core->GetPageBook()->SetSelection(0);
	// Closing with Cancel stores the current page all the same; it is not one of the settings that
	// Cancel discards.
	ASSERT_TRUE(PressButton(*core, wxID_CANCEL));
	EXPECT_EQ(g_AppConfig->SysSettingsTabName, wxT("EE/IOP"));
	// The trace dialog has no book, so closing it must leave the name stored by the emulation
	// dialog alone.
	ASSERT_TRUE(PressButton(*trace, wxID_CANCEL));
	EXPECT_EQ(g_AppConfig->SysSettingsTabName, wxT("EE/IOP"));
}

TEST_F(SettingsDialogsTest, ConfigChangesPendingFollowsTheEmulationApplyButton)
{
	EmulationSettingsDialog* dialog = OpenOrFocusDialog<EmulationSettingsDialog>();
	PumpFor(50);
	EXPECT_FALSE(ConfigChangesPending);
	// Any change on a page enables Apply, and the flag follows that button: set by the click,
	// cleared once the change is applied.
	Click(*dialog->GetPresetsBox()->GetCheckBox(), true);
	EXPECT_TRUE(ConfigChangesPending);
	ASSERT_TRUE(PressButton(*dialog, wxID_APPLY));
	EXPECT_FALSE(ConfigChangesPending);
	// Another dialog's Apply button leaves it alone.
	Click(*dialog->GetPresetsBox()->GetCheckBox(), false);
	// No plug-in libraries: the Plugins page has nothing to apply.
	const TempDir noPlugins("kv_noplugins");
	g_AppConfig->Folders.Set(FolderId_Plugins, wxDirName(wxString::FromUTF8(noPlugins.path().c_str())), false);
	ComponentsDialog* comps = OpenOrFocusDialog<ComponentsDialog>();
	PumpFor(50);
	// Enables Apply without touching a control. The flag is still true from the second click
	// above, so if this dialog's Apply cleared it, the check below would show it.
	comps->MarkChanged();
	ASSERT_TRUE(PressButton(*comps, wxID_APPLY));
	EXPECT_TRUE(ConfigChangesPending);
}

TEST_F(SettingsDialogsTest, CancelAfterMovingTheSliderChangesNothing)
{
	g_AppConfig->EnablePresets = false;
	g_AppConfig->PresetIndex = 1;
	// A full copy taken before the dialog opens, to compare a setting that the preset could have
	// changed.
	const AppConfig before(*g_AppConfig);
	EmulationSettingsDialog* dialog = OpenOrFocusDialog<EmulationSettingsDialog>();
	PumpFor(50);
	Click(*dialog->GetPresetsBox()->GetCheckBox(), true);
	// The slider can be moved only while the presets box is ticked.
	EXPECT_TRUE(dialog->GetPresetsSlider()->IsEnabled());
	Move(*dialog->GetPresetsSlider(), 5);
	ASSERT_TRUE(PressButton(*dialog, wxID_CANCEL));
	EXPECT_FALSE(g_AppConfig->EnablePresets);
	EXPECT_EQ(g_AppConfig->PresetIndex, 1);
	EXPECT_EQ(g_AppConfig->EmuSettings.Speedhacks.EECycleRate, before.EmuSettings.Speedhacks.EECycleRate);
}

TEST_F(SettingsDialogsTest, OnlyPluginFileOverridesCountForTheComponentsWarning)
{
	CommandLineOverrides& overrides = wxGetApp().Overrides;
	// The overrides belong to the application object and outlive the test, so they are reset both
	// here and at the end.
	overrides = CommandLineOverrides();
	EXPECT_FALSE(HasPluginFileOverride());
	overrides.Filenames.Bios = wxFileName(wxT("/bios/scph.bin"));
	EXPECT_FALSE(HasPluginFileOverride());
	// The last slot is used so that a check of only the first plug-in would fail.
	overrides.Filenames.Plugins[PluginId_Count - 1] = wxFileName(wxT("gs.so"));
	EXPECT_TRUE(HasPluginFileOverride());
	overrides = CommandLineOverrides();
}

TEST_F(SettingsDialogsTest, TraceLogOkWithoutAClickWritesNothing)
{
	TraceLogSettingsDialog* dialog = OpenOrFocusDialog<TraceLogSettingsDialog>();
	PumpFor(50);
	// This dialog holds its one panel directly, so code that works on any settings dialog must
	// expect a null book.
	EXPECT_EQ(dialog->GetPageBook(), nullptr);
	// Changed elsewhere while the dialog is open: an untouched panel keeps it.
	g_AppConfig->EmuSettings.Trace.EE = 0x70;
	g_AppConfig->EmuSettings.Trace.Enabled = true;
	// The panel is applied directly. Had it written its controls back without being touched, the
	// values set just above would be lost.
	dialog->GetLogPanel()->Apply();
	EXPECT_EQ(g_AppConfig->EmuSettings.Trace.EE, 0x70u);
	EXPECT_TRUE(g_AppConfig->EmuSettings.Trace.Enabled);
}

TEST_F(SettingsDialogsTest, TraceLogMasterSwitchGreysTheProcessorGroupsOnly)
{
	g_AppConfig->EmuSettings.Trace.Enabled = true;
	g_AppConfig->EmuSettings.Trace.EE = 0xF;
	TraceLogSettingsDialog* dialog = OpenOrFocusDialog<TraceLogSettingsDialog>();
	PumpFor(50);
	LogOptionsPanel& panel = *dialog->GetLogPanel();
	kvCheckBox* sif = panel.GetSourceCheck(0);
	kvCheckBox* r5900 = panel.GetSourceCheck(3);
	// The source list has empty slots, so a check box can be missing for an index; both are tested
	// before use.
	ASSERT_TRUE(sif && r5900);
	// Ticked before the master switch goes off, to show that greying a box does not clear it.
	Click(*r5900->GetCheckBox(), true);
	Click(*panel.GetMasterCheck()->GetCheckBox(), false);
	EXPECT_FALSE(panel.GetEeGroup()->IsEnabled());
	EXPECT_FALSE(panel.GetIopGroup()->IsEnabled());
	// wxWidgets reports a window as disabled when its parent is, so the box inside the group reads
	// as disabled along with it.
	EXPECT_FALSE(r5900->GetCheckBox()->IsEnabled());
	EXPECT_TRUE(r5900->GetValue());
	// SIF belongs to no processor group and sits directly on the panel, so the master switch does
	// not reach it.
	EXPECT_TRUE(sif->GetCheckBox()->IsEnabled());
	EXPECT_EQ(sif->GetParent(), static_cast<wxWindow*>(&panel));
	EXPECT_EQ(r5900->GetParent(), static_cast<wxWindow*>(panel.GetEeGroup()->GetDisasm()));
}

TEST_F(SettingsDialogsTest, TraceLogGroupBoxAloneIsApplied)
{
	g_AppConfig->EmuSettings.Trace.Enabled = true;
	// Bits 0 to 4 are all set, so losing any bit besides the lowest would give something other
	// than 0x1E.
	g_AppConfig->EmuSettings.Trace.EE = 0x1F;
	TraceLogSettingsDialog* dialog = OpenOrFocusDialog<TraceLogSettingsDialog>();
	PumpFor(50);
	LogOptionsPanel& panel = *dialog->GetLogPanel();
	// No source box is touched: the click on the group's own box must be enough to mark the panel
	// as changed, or Apply would skip it.
	Click(*panel.GetEeGroup()->GetCheckBox(), false);
	EXPECT_TRUE(panel.GetIsDirty());
	EXPECT_FALSE(panel.GetEeGroup()->GetDisasm()->GetCheckBox()->IsEnabled());
	dialog->GetLogPanel()->Apply();
	// Bit 0 cleared; the category bits and the bits above stay.
	EXPECT_EQ(g_AppConfig->EmuSettings.Trace.EE, 0x1Eu);
}

TEST_F(SettingsDialogsTest, TraceLogSourceKeys)
{
	// The list is global and has null slots. All sources start off, so that only the three set
	// below are written as enabled.
	for (TraceLogSource* source : TraceLogSourceList)
		if (source)
			source->Enabled = false;
	TraceLogSourceList[0]->Enabled = true;  // SIF, no category
	TraceLogSourceList[16]->Enabled = true; // EE "Counters"
	TraceLogSourceList[24]->Enabled = true; // IOP "COP2/GPU"
	// Without file names the configuration stays in memory, and nothing is read from or written to
	// disk.
	wxFileConfig file(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, wxCONFIG_USE_RELATIVE_PATH);
	{
		// The inner block ends the saver's life before the keys are read.
		IniSaver saver(file);
		LoadSaveTraceLogSources(saver);
	}
	// A source without a category keeps the dot, so its key starts with one.
	EXPECT_EQ(file.Read(wxT("/TraceLogSources/.SIF"), wxEmptyString), wxT("enabled"));
	EXPECT_EQ(file.Read(wxT("/TraceLogSources/EE.Events.Counters"), wxEmptyString), wxT("enabled"));
	// Both processors have a source called "Counters"; the prefix keeps their keys apart.
	EXPECT_EQ(file.Read(wxT("/TraceLogSources/IOP.Events.Counters"), wxEmptyString), wxT("disabled"));
	// wxConfig treats the slash in "COP2/GPU" as a path separator. The key is therefore split into
	// the group "IOP.Disasm.COP2" and an entry "GPU", and loading has to split it the same way.
	EXPECT_TRUE(file.HasGroup(wxT("/TraceLogSources/IOP.Disasm.COP2")));
	EXPECT_EQ(file.Read(wxT("/TraceLogSources/IOP.Disasm.COP2/GPU"), wxEmptyString), wxT("enabled"));

	// Everything is switched off again, so that a source found enabled below can only have come
	// from the stored keys.
	for (TraceLogSource* source : TraceLogSourceList)
		if (source)
			source->Enabled = false;
	{
		IniLoader loader(file);
		LoadSaveTraceLogSources(loader);
	}
	EXPECT_TRUE(TraceLogSourceList[0]->Enabled);
	EXPECT_TRUE(TraceLogSourceList[16]->Enabled);
	// This source was off when the keys were saved, so loading must not turn it on.
	EXPECT_FALSE(TraceLogSourceList[30]->Enabled);
	EXPECT_TRUE(TraceLogSourceList[24]->Enabled);
	for (TraceLogSource* source : TraceLogSourceList)
		if (source)
			source->Enabled = false;
}
