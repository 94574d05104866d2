#pragma once

// The program log's 21 text styles, one per console colour (entry 20 is the
// default style), in two colour schemes, and the control's backgrounds.

#include <wx/colour.h>
#include <wx/textctrl.h>

class ConsoleLogColorTable
{
public:
	static constexpr int Count = 21;
	static constexpr int DefaultEntry = 20;

	ConsoleLogColorTable();

	// Fixed-pitch fonts: points for 0-9 and 20, bold one point larger for
	// 10-19. Clears the colours; apply a scheme afterwards.
	void RebuildFonts(int points);
	void ApplyLightScheme();
	void ApplyDarkScheme();

	// A colour outside 0-20 gets the default entry.
	const wxTextAttr& operator[](int color) const;

private:
	void ApplyScheme(const unsigned char (*rgb)[3]);

	wxTextAttr m_table[Count];
};

// The text control's background: the light theme's, the dark theme's as
// chosen from the menu, and the dark one a window is built with.
wxColour ConsoleLogLightBackground();
wxColour ConsoleLogDarkBackground();
wxColour ConsoleLogDarkBackgroundAtStart();
