#include "gui/toolkit/WindowTextWriter.h"

#include <wx/dc.h>
#include <wx/tokenzr.h>

kvWindowTextWriter::kvWindowTextWriter(wxDC& dc)
	: m_dc(dc)
	, m_align(wxALIGN_CENTER)
	, m_xoffset(0)
	, m_curpos(0)
	, m_leading(0)
{
}

int kvWindowTextWriter::WriteLine(const wxChar* text)
{
	const wxString line(text ? text : wxT(""));
	wxCoord width = 0, height = 0;
	m_dc.GetTextExtent(line, &width, &height);
	// The toolkit measures an empty text as 0x0; a blank line still takes a
	// line's height so that paragraphs keep their spacing.
	if (line.IsEmpty())
		height = m_dc.GetCharHeight() + 1; // as kvGetCharHeight measures a window

	const int dcWidth = m_dc.GetSize().GetWidth();
	int x = m_xoffset;
	if (m_align & wxALIGN_CENTER_HORIZONTAL)
		x = (dcWidth - width) / 2;
	else if (m_align & wxALIGN_RIGHT)
		x = dcWidth - width;

	if (!line.IsEmpty())
		m_dc.DrawText(line, x, m_curpos);

	const int used = m_leading + height;
	m_curpos += used;
	return used;
}

kvWindowTextWriter& kvWindowTextWriter::WriteLn(const wxString& text)
{
	for (const wxString& piece : wxStringTokenize(text, wxT("\n"), wxTOKEN_RET_EMPTY_ALL))
		WriteLine(piece);
	return *this;
}

kvWindowTextWriter& kvWindowTextWriter::SetAlignment(wxAlignment flags)
{
	m_align = flags;
	m_xoffset = 0;
	return *this;
}

kvWindowTextWriter& kvWindowTextWriter::SetY(int ypos)
{
	m_curpos = ypos;
	return *this;
}

kvWindowTextWriter& kvWindowTextWriter::SetLeading(int lead)
{
	m_leading = lead;
	return *this;
}
