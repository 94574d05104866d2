/*
 * Builds the log's text styles from two independent parts: fonts made from a point size and
 * colours copied from a fixed RGB table. Rebuilding the fonts replaces whole entries, so a scheme
 * has to follow it, whereas applying a scheme leaves the fonts alone and can be repeated freely.
 */
#include "gui/frames/ConsoleLogColorTable.h"

#include "gui/toolkit/GuiUtilities.h"

#include <wx/font.h>

namespace
{
	// Red and green swap places between the plain (1, 2) and bold (11, 12) rows.
	const unsigned char LightScheme[ConsoleLogColorTable::Count][3] = {
		{0, 0, 0}, {0, 128, 0}, {128, 0, 0}, {0, 0, 128}, {160, 0, 160}, {160, 120, 0}, {108, 108, 108},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {160, 0, 160}, {160, 120, 0}, {108, 108, 108},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{0, 0, 0}};

	// Matches the light table index for index, since ApplyScheme reads both the same way. A row
	// left out at the end would still compile and come out black.
	const unsigned char DarkScheme[ConsoleLogColorTable::Count][3] = {
		{255, 255, 255}, {0, 160, 0}, {180, 0, 0}, {32, 32, 204}, {160, 0, 160}, {160, 120, 0}, {128, 128, 128},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{255, 255, 255}, {180, 0, 0}, {0, 160, 0}, {32, 32, 204}, {160, 0, 160}, {160, 120, 0}, {128, 128, 128},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{208, 208, 208}};

	bool IsBoldEntry(int index) { return index >= 10 && index <= 19; }
} // namespace

ConsoleLogColorTable::ConsoleLogColorTable() = default;

void ConsoleLogColorTable::RebuildFonts(int points)
{
	const wxFont normal = MakeFixedFont(points, wxFONTWEIGHT_NORMAL);
	const wxFont bold = MakeFixedFont(points + 1, wxFONTWEIGHT_BOLD);
	for (int i = 0; i < Count; ++i)
		m_table[i] = wxTextAttr(wxNullColour, wxNullColour, IsBoldEntry(i) ? bold : normal);
}

// The pointer carries no length: rgb must have at least Count rows.
void ConsoleLogColorTable::ApplyScheme(const unsigned char (*rgb)[3])
{
	for (int i = 0; i < Count; ++i)
		m_table[i].SetTextColour(wxColour(rgb[i][0], rgb[i][1], rgb[i][2]));
}

void ConsoleLogColorTable::ApplyLightScheme() { ApplyScheme(LightScheme); }
void ConsoleLogColorTable::ApplyDarkScheme() { ApplyScheme(DarkScheme); }

const wxTextAttr& ConsoleLogColorTable::operator[](int color) const
{
	// For example, -1 and 21 both give entry 20.
	return m_table[(color >= 0 && color < Count) ? color : DefaultEntry];
}

wxColour ConsoleLogLightBackground() { return wxColour(230, 235, 242); }
wxColour ConsoleLogDarkBackground() { return wxColour(24, 24, 24); }
wxColour ConsoleLogDarkBackgroundAtStart() { return wxColour(0, 0, 0); }
