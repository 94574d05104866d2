#pragma once

// Draws lines of text one below the other into a device context, each line
// aligned left (at the x offset), centred or right within the context's width.

#include <wx/defs.h>
#include <wx/string.h>

class wxDC;

class kvWindowTextWriter
{
protected:
	wxDC& m_dc;
	wxAlignment m_align;
	int m_xoffset;
	int m_curpos;  // top of the next line
	int m_leading; // extra pixels below each line

public:
	explicit kvWindowTextWriter(wxDC& dc);

	// Draws one line (null for an empty one); returns the height it took.
	virtual int WriteLine(const wxChar* text);
	virtual ~kvWindowTextWriter() = default;
	virtual void OnFontChanged() {}

	int WriteLine(const wxString& text) { return WriteLine(text.wc_str()); }

	// Writes each line-feed-separated piece; empty pieces advance the position.
	kvWindowTextWriter& WriteLn(const wxString& text);

	kvWindowTextWriter& SetAlignment(wxAlignment flags);
	kvWindowTextWriter& SetY(int ypos);
	kvWindowTextWriter& SetLeading(int lead);

	int GetY() const { return m_curpos; }
};
