#pragma once

// The register panel of a CPU tab: a row of category tabs and one row per
// register of the current category, each 32-bit word red when it changed
// since the pc last moved. A selected register's full value goes to the
// status line; the context menu narrows 128-bit values to 32 or 64 bits
// (the view's width follows) and changes a register through an expression.
// The rules live in RegisterListModel; this window draws and routes input.

#include "gui/debugger/DebuggerView.h"
#include "gui/debugger/RegisterListModel.h"

#include <wx/gdicmn.h>

class RegisterListView : public DebuggerView
{
public:
	RegisterListView(wxWindow* parent, DebugInterface& cpu);

	virtual wxSize GetOptimalSize() const;
	void SetCurrentRow(int row);
	void ChangeValue(int part);
	void OnPopupCommand(int id);
	void Render(wxDC& dc) override;

	const RegisterListModel& Model() const { return m_model; }
	// The seams of value changes; the user's dialog and the CPU's own
	// pausing unless a test swaps them.
	void SetValuePrompt(RegisterValuePrompt prompt) { m_prompt = std::move(prompt); }
	void SetRunControl(CpuRunControl& run) { m_run = &run; }

protected:
	wxSize DoGetBestClientSize() const override;

private:
	void FitToOptimalSize();
	void PostUpdateLayout();
	void SelectRowAt(int y);
	void OnKeyDown(wxKeyEvent& evt);
	void OnMouse(wxMouseEvent& evt);
	void ShowContextMenu();

	RegisterListModel m_model;
	wxFont m_font;
	RegisterValuePrompt m_prompt;
	DebugInterfaceRunControl m_cpuRun;
	CpuRunControl* m_run;
};
