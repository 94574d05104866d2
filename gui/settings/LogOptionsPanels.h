#pragma once

// The trace-log switches: a master switch, one check box per trace source
// (grouped by processor and category, the rest under "Misc"), and per
// processor four category switches that form its trace bit set.

#include "gui/settings/ApplicableConfigPanel.h"
#include "gui/toolkit/CheckBox.h"

#include <array>

#include <wx/sizer.h>

class kvCheckBox;

class BaseCpuLogGroup : public kvCheckedStaticBox
{
public:
	BaseCpuLogGroup(wxWindow* parent, const wxString& title);
	~BaseCpuLogGroup() override = default;

	virtual wxSizer& GetGeneralSizer() { return *m_general; }
	// "Disasm", "Registers" or "Events"; null for any other name.
	virtual kvCheckedStaticBox* FindSubGroup(const wxString& name);

	// Bit 0 the group's box, bits 1-3 "Disasm", "Registers", "Events"; the
	// other bits of bits are kept.
	void StoreBits(uint32_t& bits) const;
	void LoadBits(uint32_t bits);

	kvCheckedStaticBox* GetDisasm() const { return m_disasm; }
	kvCheckedStaticBox* GetRegisters() const { return m_registers; }
	kvCheckedStaticBox* GetEvents() const { return m_events; }

protected:
	wxStaticBoxSizer* m_general;
	kvCheckedStaticBox* m_disasm;
	kvCheckedStaticBox* m_registers;
	kvCheckedStaticBox* m_events;
};

class EeLogOptionsPanel : public BaseCpuLogGroup
{
public:
	explicit EeLogOptionsPanel(wxWindow* parent)
		: BaseCpuLogGroup(parent, wxT("EE Logs"))
	{}
};

class IopLogOptionsPanel : public BaseCpuLogGroup
{
public:
	explicit IopLogOptionsPanel(wxWindow* parent)
		: BaseCpuLogGroup(parent, wxT("IOP Logs"))
	{}
};

class LogOptionsPanel : public BaseApplicableConfigPanel
{
public:
	static constexpr size_t SourceCount = 32;

	explicit LogOptionsPanel(wxWindow* parent);
	~LogOptionsPanel() override = default;

	// Writes nothing unless a box of the panel was clicked.
	void Apply() override;
	void ReloadFromSettings() override;

	BaseCpuLogGroup* GetEeGroup() const { return EeGroup; }
	BaseCpuLogGroup* GetIopGroup() const { return IopGroup; }
	kvCheckBox* GetMasterCheck() const { return MasterCheck; }
	kvCheckBox* GetSourceCheck(size_t index) const { return index < SourceCount ? SourceChecks[index] : nullptr; }
	wxStaticBoxSizer* GetMiscSizer() const { return m_misc; }
	bool GetIsDirty() const { return IsDirty; }

protected:
	void OnCheckBoxClicked(wxCommandEvent& evt);
	// The group and sub-group boxes stop their clicks; these mark the panel
	// dirty before that, so a change made there alone is applied too.
	void WatchGroupBox(kvCheckedStaticBox& box);

	BaseCpuLogGroup* EeGroup;
	BaseCpuLogGroup* IopGroup;
	bool IsDirty;
	kvCheckBox* MasterCheck;
	std::array<kvCheckBox*, SourceCount> SourceChecks;
	wxStaticBoxSizer* m_misc;
};
