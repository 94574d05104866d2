/*
 * Offers the rounding and clamping choices of the two floating-point units and translates them to
 * and from the CPU settings. The base class builds both radio groups and handles the rounding
 * word; the VU and FPU panels add the three clamp flags of their own unit. Loading folds those
 * flags into one index for ShowChoices. Apply unfolds the index and must write the flags before
 * calling ApplyRounding, which normalizes them at its end.
 */
#include "gui/settings/AdvancedCpuOptions.h"

#include "gui/app/AppConfig.h"
#include "gui/toolkit/RadioPanel.h"
#include "gui/toolkit/SizerFlags.h"

#include <wx/intl.h>
#include <wx/sizer.h>

namespace
{
	// The word the settings start from: every control bit set, no flags.
	const uint32_t AllControlBits = 0xFFC0;

	// Indices into the radio groups, and so tied to the order in which the constructor appends the
	// items.
	enum
	{
		RoundChop = 3,
		ClampNormal = 1,
	};

	// The highest clamping bit set gives the choice, whatever the lower ones
	// say: a file may hold any combination.
	int ClampSelection(bool overflow, bool extra, bool top)
	{
		// Top alone gives 3, just as all three together do; extra without overflow gives 2.
		if (top)
			return 3;
		if (extra)
			return 2;
		return overflow ? 1 : 0;
	}

	kvRadioPanel* NewChoiceGroup(wxWindow* parent, wxFlexGridSizer& grid, const wxString& label)
	{
		wxStaticBoxSizer* group = new wxStaticBoxSizer(wxVERTICAL, parent, label);
		kvRadioPanel* choices = new kvRadioPanel(parent);
		group->Add(choices, kvSizerFlags::StdExpand(group));
		grid.Add(group, kvSizerFlags::SubGroup(&grid));
		return choices;
	}
} // namespace

BaseAdvancedCpuOptions::BaseAdvancedCpuOptions(wxWindow* parent, const wxString& name, const wxString& boxLabel,
	const RadioPanelItem& clamp2, const RadioPanelItem& clamp3)
	: BaseApplicableConfigPanel_WithConfig(parent)
{
	SetName(name);

	wxFlexGridSizer* grid = new wxFlexGridSizer(4);
	grid->AddGrowableCol(0, 1);
	grid->AddGrowableCol(1, 1);

	RoundModePanel = NewChoiceGroup(this, *grid, _("Round Mode"));
	// The order is that of the rounding field in the SSE control word, 0 to 3, because the chosen
	// index is stored there unchanged.
	const RadioPanelItem roundModes[] = {_("Nearest"), _("Negative"), _("Positive"), _("Chop / Zero")};
	for (const RadioPanelItem& item : roundModes)
		RoundModePanel->Append(item);

	ClampModePanel = NewChoiceGroup(this, *grid, _("Clamping Mode"));
	ClampModePanel->Append(_("None")).Append(_("Normal")).Append(clamp2).Append(clamp3);

	GetSizer()->Add(grid, kvSizerFlags::StdExpand(GetSizer()));
	AddStaticBox(boxLabel);

	RoundModePanel->Realize();
	ClampModePanel->Realize();
	// These defaults show only until the reload event queued by the base constructor brings in the
	// configured values.
	RestoreDefaults();
}

void BaseAdvancedCpuOptions::RestoreDefaults()
{
	RoundModePanel->SetSelection(RoundChop);
	ClampModePanel->SetSelection(ClampNormal);
}

void BaseAdvancedCpuOptions::ShowChoices(const SseMxcsr& unitWord, int clampSelection, const AppConfig& config)
{
	RoundModePanel->SetSelection(unitWord.RoundingControl);
	ClampModePanel->SetSelection(clampSelection);
	Enable(!config.EnablePresets);
}

void BaseAdvancedCpuOptions::ApplyRounding(CpuSettings& cpu, SseMxcsr& unitWord)
{
	// Starts afresh rather than from the old word. In the MXCSR layout, choice 3 leaves 0xFFC0 and
	// choice 0 gives 0x9FC0, as only the two rounding bits differ.
	unitWord.bitmask = AllControlBits;
	unitWord.RoundingControl = RoundModePanel->GetSelection();
	unitWord.DenormalsAreZero = true;
	unitWord.FlushToZero = true;

	// Covers the other unit's word as well, changing its flags and masks but leaving its rounding
	// choice alone.
	for (SseMxcsr* word : {&cpu.FpuMxcsr, &cpu.VuMxcsr})
		word->bitmask = (word->bitmask & ~SseMxcsr::ExceptionFlags) | SseMxcsr::ExceptionMasks;
	cpu.Recompiler.NormalizeClampBits();
}

// --------------------------------------------------------------------------------------
//  AdvancedOptionsVU
// --------------------------------------------------------------------------------------
AdvancedOptionsVU::AdvancedOptionsVU(wxWindow* parent)
	: BaseAdvancedCpuOptions(parent, L"AdvancedOptionsVU", _("VU0 / VU1 Advanced Recompiler Options"), _("Extra"),
		  _("Extra + Preserve Sign"))
{
}

void AdvancedOptionsVU::LoadFromConfig(const AppConfig& configToLoad, int)
{
	const CpuSettings& cpu = configToLoad.EmuSettings.Cpu;
	const RecompilerSettings& rec = cpu.Recompiler;
	ShowChoices(cpu.VuMxcsr, ClampSelection(rec.vuOverflow, rec.vuExtraOverflow, rec.vuSignOverflow), configToLoad);
}

void AdvancedOptionsVU::Apply()
{
	CpuSettings& cpu = g_AppConfig->EmuSettings.Cpu;
	const int clamp = ClampModePanel->GetSelection();
	// Each level includes the ones below it: 2 sets overflow and extra overflow and clears the
	// sign flag, and 0 clears all three.
	cpu.Recompiler.vuOverflow = clamp >= 1;
	cpu.Recompiler.vuExtraOverflow = clamp >= 2;
	cpu.Recompiler.vuSignOverflow = clamp >= 3;
	ApplyRounding(cpu, cpu.VuMxcsr);
}

// --------------------------------------------------------------------------------------
//  AdvancedOptionsFPU
// --------------------------------------------------------------------------------------
AdvancedOptionsFPU::AdvancedOptionsFPU(wxWindow* parent)
	: BaseAdvancedCpuOptions(parent, L"AdvancedOptionsFPU", _("EE/FPU Advanced Recompiler Options"), _("Extra + Preserve Sign"),
		  _("Full"))
{
}

void AdvancedOptionsFPU::LoadFromConfig(const AppConfig& configToLoad, int)
{
	const CpuSettings& cpu = configToLoad.EmuSettings.Cpu;
	const RecompilerSettings& rec = cpu.Recompiler;
	ShowChoices(cpu.FpuMxcsr, ClampSelection(rec.fpuOverflow, rec.fpuExtraOverflow, rec.fpuFullMode), configToLoad);
}

void AdvancedOptionsFPU::Apply()
{
	CpuSettings& cpu = g_AppConfig->EmuSettings.Cpu;
	const int clamp = ClampModePanel->GetSelection();
	// The same ladder as for the vector units, except that the third step is full mode.
	cpu.Recompiler.fpuOverflow = clamp >= 1;
	cpu.Recompiler.fpuExtraOverflow = clamp >= 2;
	cpu.Recompiler.fpuFullMode = clamp >= 3;
	ApplyRounding(cpu, cpu.FpuMxcsr);
}
