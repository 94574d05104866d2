#pragma once

// What the plug-in page shows while it enumerates its folder: a heading, a
// gauge that advances with every probed file, and the file being probed.

#include "gui/toolkit/PanelWithHelpers.h"

class wxGauge;
class wxStaticText;

class EnumProgressPanel : public wxPanelWithHelpers
{
public:
	explicit EnumProgressPanel(wxWindow* parent);

	// Count, gauge and label back to nothing.
	void Reset();
	// One more file done; the text says what comes next.
	void AdvanceProgress(const wxString& text);
	void SetGaugeLength(int length);

	wxGauge* GetGauge() const { return m_gauge; }
	wxStaticText* GetStatusText() const { return m_label; }
	int GetProgress() const { return m_progress; }

protected:
	wxGauge* m_gauge;
	wxStaticText* m_label;
	int m_progress = 0;
};
