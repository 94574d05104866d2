#pragma once

// A helper panel laid out top to bottom, for pages that only hold others.

#include "gui/toolkit/PanelWithHelpers.h"

class VerticalHelperPanel : public wxPanelWithHelpers
{
public:
	explicit VerticalHelperPanel(wxWindow* parent)
		: wxPanelWithHelpers(parent, wxVERTICAL)
	{}
};
