// The EE/IOP and VU pages with their rounding and clamping panels: what
// applying writes into the control words and clamp bits, how odd records
// show, the host without SSE2, and presets.
#include "EmulationPagesTestDialog.h"
#include "SettingsFixture.h"

#include "gui/settings/AdvancedCpuOptions.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/RadioPanel.h"

#include "support/gui/ModalAnswerer.h"

#include "x86emitter/CpuDetect.h"

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// The host CPU the pages see, put back afterwards.
	class HostCpuScope
	{
	public:
		// Saves the whole feature word and then flips only the SSE2 bit, so the other features
		// stay as the host reports them. Scopes may nest as long as they end in reverse order:
		// each destructor puts back the word its own constructor found.
		explicit HostCpuScope(bool sse2)
			: m_saved(HostCpuCaps.Features)
		{
			if (sse2)
				HostCpuCaps.Features |= CpuFeature_SSE2;
			else
				HostCpuCaps.Features &= ~uint32_t(CpuFeature_SSE2);
		}
		~HostCpuScope() { HostCpuCaps.Features = m_saved; }

	private:
		uint32_t m_saved;
	};

	class CpuPanelsTest : public SettingsFixture
	{
	protected:
		// SSE2 is forced on for each test, so the results don't depend on the machine.
		// RestoreDefaultsPicksTheRecompilersWhereTheHostRunsThem lays a second scope over this
		// one.
		HostCpuScope m_host{true};
		// Goes through g_AppConfig on each call, so the tests read and write the live record that
		// the pages apply into.
		RecompilerSettings& Rec() { return g_AppConfig->EmuSettings.Cpu.Recompiler; }
	};

	// IsThisEnabled() reads the window's own flag, while IsEnabled() is also false when a parent
	// is disabled. The checks on child controls therefore show that the child itself was switched.
	bool Enabled(wxWindow* window) { return window->IsThisEnabled(); }
} // namespace

TEST_F(CpuPanelsTest, ApplyingSetsDazAndFtzAndClearsTheExceptionFlagsOfBothWords)
{
	// Nearest rounding, denormals kept, every flag raised, some masks off.
	CpuSettings& cpu = g_AppConfig->EmuSettings.Cpu;
	// Bits 0-5 are the sticky exception flags and 0x0400 is a single mask bit. Bits 6, 13-14 and
	// 15 stay clear, so DAZ, FTZ and the other masks seen after applying must come from the apply.
	cpu.FpuMxcsr.bitmask = 0x003F | 0x0400;
	cpu.VuMxcsr.bitmask = 0x003F | 0x0080;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	// The selection index is the rounding value itself, so the panels can be compared with and set
	// to the SseRound constants directly.
	ASSERT_EQ(dialog.EeIop().GetAdvancedFpu()->GetRoundModePanel()->GetSelection(), SseRound_Nearest);

	// The two pages get different roundings, so a page writing into the other one's control word
	// would fail the test.
	dialog.EeIop().GetAdvancedFpu()->GetRoundModePanel()->SetSelection(SseRound_NegativeInfinity);
	dialog.Vu().GetAdvancedVu()->GetRoundModePanel()->SetSelection(SseRound_PositiveInfinity);
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());

	// DAZ (bit 6), every mask (0x1F80), FTZ (bit 15), the rounding in bits 13-14, no flag.
	EXPECT_EQ(cpu.FpuMxcsr.bitmask, 0x9FC0u | (SseRound_NegativeInfinity << 13));
	// In the SSE rounding field down is 1 and up is 2. The FPU word is thus 0x9FC0 | 0x2000 =
	// 0xBFC0 and the VU word 0x9FC0 | 0x4000 = 0xDFC0.
	EXPECT_EQ(cpu.VuMxcsr.bitmask, 0x9FC0u | (SseRound_PositiveInfinity << 13));
}

// Walks both clamp panels through their four choices within one dialog. A choice stands for a
// level: selection n switches on the first n of the three bits, so 2 gives overflow and extra but
// not the top one.
TEST_F(CpuPanelsTest, ClampingChoicesApplyAsCumulativeBits)
{
	struct Row
	{
		int selection;
		bool overflow, extra, top; // top: sign for the VUs, full mode for the FPU
	};
	const Row rows[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false}, {3, true, true, true}};

	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	for (const Row& row : rows)
	{
		// Names the selection in failure messages, since the checks below are the same lines for
		// each row.
		SCOPED_TRACE(row.selection);
		dialog.EeIop().GetAdvancedFpu()->GetClampModePanel()->SetSelection(row.selection);
		dialog.Vu().GetAdvancedVu()->GetClampModePanel()->SetSelection(row.selection);
		ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
		EXPECT_EQ(bool(Rec().fpuOverflow), row.overflow);
		EXPECT_EQ(bool(Rec().fpuExtraOverflow), row.extra);
		EXPECT_EQ(bool(Rec().fpuFullMode), row.top);
		EXPECT_EQ(bool(Rec().vuOverflow), row.overflow);
		EXPECT_EQ(bool(Rec().vuExtraOverflow), row.extra);
		EXPECT_EQ(bool(Rec().vuSignOverflow), row.top);
		// The settings-applied refill shows what was stored.
		EXPECT_EQ(dialog.Vu().GetAdvancedVu()->GetClampModePanel()->GetSelection(), row.selection);
		EXPECT_EQ(dialog.EeIop().GetAdvancedFpu()->GetClampModePanel()->GetSelection(), row.selection);
	}
}

// The fill goes by the highest bit: with only the sign bit set the panel shows 3, not 0. Applying
// then writes the full set for that level, so the record goes from 0,0,1 to 1,1,1 although the
// user touched nothing.
TEST_F(CpuPanelsTest, SignClampWithoutOverflowShowsAsPreserveSignAndAppliesAllThreeBits)
{
	Rec().vuOverflow = false;
	Rec().vuExtraOverflow = false;
	Rec().vuSignOverflow = true;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	kvRadioPanel& clamp = *dialog.Vu().GetAdvancedVu()->GetClampModePanel();
	EXPECT_EQ(clamp.GetSelection(), 3);
	EXPECT_EQ(clamp.GetItem(3).Label, wxT("Extra + Preserve Sign"));

	// No control was changed here; ApplyAll() still writes what the panels show.
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_TRUE(Rec().vuOverflow);
	EXPECT_TRUE(Rec().vuExtraOverflow);
	EXPECT_TRUE(Rec().vuSignOverflow);
}

// Each VU has three choices stored in two bits: 0 is recompiler off, 1 is zavedER and 2 is
// superVU. The enable bit is looked at first, and the zavedER bit only matters when it is set.
TEST_F(CpuPanelsTest, VuRecompilerChoicesShowAndApply)
{
	Rec().EnableVU0 = true;
	Rec().UseZavedER0 = false;
	Rec().EnableVU1 = false;
	Rec().UseZavedER1 = true;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	kvRadioPanel& vu0 = *dialog.Vu().GetVu0RecPanel();
	kvRadioPanel& vu1 = *dialog.Vu().GetVu1RecPanel();
	EXPECT_EQ(vu0.GetSelection(), 2);
	EXPECT_EQ(vu0.GetItem(2).Label, wxT("superVU Recompiler [legacy]"));
	EXPECT_EQ(vu1.GetSelection(), 0); // off whatever the recompiler bit says

	// Applying superVU clears the zavedER bit; zavedER sets it.
	Rec().UseZavedER0 = true;
	// The live zavedER bit of VU0 was turned on after the fill, so the panel still shows superVU.
	// The apply has to write false over it; had the bit kept its first value, an apply that
	// skipped it would go unnoticed.
	Click(*vu1.GetButton(1));
	ASSERT_TRUE(ApplyEnabled(dialog));
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_TRUE(Rec().EnableVU0);
	EXPECT_FALSE(Rec().UseZavedER0);
	EXPECT_TRUE(Rec().EnableVU1);
	EXPECT_TRUE(Rec().UseZavedER1);
}

TEST_F(CpuPanelsTest, EeAndIopChoicesAndTheCacheApply)
{
	// EE and IOP start with opposite values and are both flipped later, so mixing up the two
	// panels would show.
	Rec().EnableEE = false;
	Rec().EnableIOP = true;
	Rec().EnableEECache = true;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	EeIopCpuPanel& page = dialog.EeIop();
	EXPECT_EQ(page.GetEeRecPanel()->GetSelection(), 0);
	EXPECT_EQ(page.GetIopRecPanel()->GetSelection(), 1);
	EXPECT_TRUE(page.GetEeCacheCheck()->GetValue());
	EXPECT_FALSE(ApplyEnabled(dialog)); // the first fill is no change

	page.GetEeRecPanel()->SetSelection(1);
	page.GetIopRecPanel()->SetSelection(0);
	Click(*page.GetEeCacheCheck()->GetCheckBox(), false);
	EXPECT_TRUE(ApplyEnabled(dialog));
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_TRUE(Rec().EnableEE);
	EXPECT_FALSE(Rec().EnableIOP);
	EXPECT_FALSE(Rec().EnableEECache);
}

// Runs the same steps for a host with and without SSE2. The VU recompilers need SSE2, so their
// default falls back from 1 to 0 without it, while the EE and IOP defaults are the recompilers in
// both passes.
TEST_F(CpuPanelsTest, RestoreDefaultsPicksTheRecompilersWhereTheHostRunsThem)
{
	for (const bool sse2 : {true, false})
	{
		SCOPED_TRACE(sse2 ? "SSE2" : "no SSE2");
		// Set before the dialog opens, because the pages look at the host's features when they
		// decide which buttons to enable.
		HostCpuScope host(sse2);
		// The starting values differ from the defaults, so each restored control has to move. They
		// are set again in each pass because the apply of the pass before changed the record. VU1
		// starts as superVU, which without SSE2 must end up at 0.
		Rec().EnableEE = false;
		Rec().EnableIOP = false;
		Rec().EnableVU0 = false;
		Rec().EnableVU1 = true;
		Rec().UseZavedER1 = false;
		g_AppConfig->EmuSettings.Cpu.FpuMxcsr.RoundingControl = SseRound_Nearest;
		g_AppConfig->EmuSettings.Cpu.VuMxcsr.RoundingControl = SseRound_Nearest;
		Rec().fpuOverflow = false;
		Rec().vuOverflow = false;

		EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
		VuCpuPanel& vu = dialog.Vu();
		// Button 0, the choice without a recompiler, stays available on any host; the two
		// recompilers follow SSE2.
		for (kvRadioPanel* choice : {vu.GetVu0RecPanel(), vu.GetVu1RecPanel()})
		{
			EXPECT_TRUE(Enabled(choice->GetButton(0)));
			EXPECT_EQ(Enabled(choice->GetButton(1)), sse2);
			EXPECT_EQ(Enabled(choice->GetButton(2)), sse2);
		}

		ASSERT_TRUE(PressButton(vu, wxID_DEFAULT));
		EXPECT_EQ(vu.GetVu0RecPanel()->GetSelection(), sse2 ? 1 : 0);
		EXPECT_EQ(vu.GetVu1RecPanel()->GetSelection(), sse2 ? 1 : 0);
		EXPECT_EQ(vu.GetAdvancedVu()->GetRoundModePanel()->GetSelection(), SseRound_Chop);
		// Level 1 is plain overflow clamping, without the extra and sign bits.
		EXPECT_EQ(vu.GetAdvancedVu()->GetClampModePanel()->GetSelection(), 1);
		// Only the VU page's own advanced panel is restored.
		EXPECT_EQ(dialog.EeIop().GetAdvancedFpu()->GetRoundModePanel()->GetSelection(), SseRound_Nearest);
		EXPECT_TRUE(ApplyEnabled(dialog));

		ASSERT_TRUE(PressButton(dialog.EeIop(), wxID_DEFAULT));
		EXPECT_EQ(dialog.EeIop().GetEeRecPanel()->GetSelection(), 1);
		EXPECT_EQ(dialog.EeIop().GetIopRecPanel()->GetSelection(), 1);
		EXPECT_EQ(dialog.EeIop().GetAdvancedFpu()->GetRoundModePanel()->GetSelection(), SseRound_Chop);
		EXPECT_EQ(dialog.EeIop().GetAdvancedFpu()->GetClampModePanel()->GetSelection(), 1);

		// Nothing is applied until the dialog says so.
		EXPECT_FALSE(Rec().EnableVU0);
		EXPECT_FALSE(Rec().EnableEE);
		ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
		// Without SSE2 the default choice 0 is stored as a cleared enable bit.
		EXPECT_EQ(bool(Rec().EnableVU0), sse2);
		EXPECT_TRUE(Rec().EnableEE);
		EXPECT_EQ(g_AppConfig->EmuSettings.Cpu.VuMxcsr.RoundingControl, SseRound_Chop);

		// Gone for good, or the next opening would find it again.
		dialog.Destroy();
		// Destroy() on a top-level window only queues the deletion, so events have to run until
		// the dialog's name can no longer be found.
		ASSERT_TRUE(PumpUntil([] { return !wxWindow::FindWindowByName(wxT("Dialog:CoreSettings")); }));
	}
}

// Presets lock the pages, yet the pages must still show a record handed to them. The test first
// checks the lock, then loads a changed copy of the settings at two depths, and finally turns
// presets off to see the pages unlock.
TEST_F(CpuPanelsTest, PresetsDisableAllFourPanelsAndAPreviewStillShowsThePresetsValues)
{
	g_AppConfig->EnablePresets = true;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	EeIopCpuPanel& ee = dialog.EeIop();
	VuCpuPanel& vu = dialog.Vu();
	// The element type is spelled out because the four pointers have different types, from which a
	// braced list can't deduce a common one.
	for (wxWindow* panel : std::initializer_list<wxWindow*>{&ee, ee.GetAdvancedFpu(), &vu, vu.GetAdvancedVu()})
	{
		SCOPED_TRACE(panel->GetName());
		EXPECT_FALSE(Enabled(panel));
	}
	EXPECT_FALSE(Enabled(ee.GetEeRecPanel()));
	EXPECT_FALSE(Enabled(vu.GetVu1RecPanel()));

	// A preview without the sub-panels leaves them alone; with them it reaches them.
	AppConfig preview(*g_AppConfig);
	ASSERT_TRUE(preview.ApplyPreset(GetMaxPresetIndex()));
	// These values replace the preset's own, so the results below don't depend on what the preset
	// holds for them. Full mode with extra overflow means level 3 for the FPU clamp.
	preview.EmuSettings.Cpu.Recompiler.EnableEE = false;
	preview.EmuSettings.Cpu.Recompiler.EnableVU0 = false;
	preview.EmuSettings.Cpu.Recompiler.fpuFullMode = true;
	preview.EmuSettings.Cpu.Recompiler.fpuExtraOverflow = true;
	preview.EmuSettings.Cpu.FpuMxcsr.RoundingControl = SseRound_Nearest;
	// Takes the expected level from the overflow bit alone, which holds as long as the preset sets
	// neither the extra nor the sign bit for the VUs.
	const int vuClamp = preview.EmuSettings.Cpu.Recompiler.vuOverflow ? 1 : 0;
	// Level 3 can't equal vuClamp, which is 0 or 1, so the later check passes only if the load
	// really reached this sub-panel.
	vu.GetAdvancedVu()->GetClampModePanel()->SetSelection(3);

	ee.LoadFromConfig(preview, BaseApplicableConfigPanel_WithConfig::LoadEmuSettingsOnly);
	EXPECT_EQ(ee.GetEeRecPanel()->GetSelection(), 0);
	// The sub-panel still shows level 1 from the live settings; had it been loaded, the preview
	// would have moved it to 3.
	EXPECT_EQ(ee.GetAdvancedFpu()->GetClampModePanel()->GetSelection(), 1);

	ee.LoadFromConfig(preview, 3);
	vu.LoadFromConfig(preview, 3);
	EXPECT_EQ(ee.GetAdvancedFpu()->GetClampModePanel()->GetSelection(), 3);
	EXPECT_EQ(ee.GetAdvancedFpu()->GetRoundModePanel()->GetSelection(), SseRound_Nearest);
	EXPECT_EQ(vu.GetVu0RecPanel()->GetSelection(), 0);
	EXPECT_EQ(vu.GetAdvancedVu()->GetClampModePanel()->GetSelection(), vuClamp);
	// The preview was copied while presets were on, so loading it keeps the pages locked.
	EXPECT_FALSE(Enabled(&ee));
	EXPECT_FALSE(Enabled(vu.GetAdvancedVu()));

	// The live record turned presets off: the pages come back.
	g_AppConfig->EnablePresets = false;
	// The page and its advanced sub-panel are reloaded one by one, and both have to read the
	// cleared preset switch from the live record.
	ee.ReloadFromSettings();
	ee.GetAdvancedFpu()->ReloadFromSettings();
	EXPECT_TRUE(Enabled(&ee));
	EXPECT_TRUE(Enabled(ee.GetEeRecPanel()));
	EXPECT_TRUE(Enabled(ee.GetAdvancedFpu()));
}
