/*
 * Paints a label by hand, broken into lines that fit the control's current width. A new label is
 * wrapped at once, while a new width is noticed only at the next paint, which wraps again if the
 * width differs from the cached one. The best size does not use that cache: it wraps a separate
 * copy to a width guessed from the surrounding windows, because layout asks before the control has
 * its final width.
 */
#include "gui/toolkit/StaticText.h"

#include "gui/toolkit/CharHeight.h"
#include "gui/toolkit/TextWrapper.h"
#include "gui/toolkit/WindowTextWriter.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/wizard.h>

#include <climits>

kvStaticText::kvStaticText(wxWindow* parent)
	: _parent(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, wxT("control"))
	, m_align(wxALIGN_CENTRE_HORIZONTAL)
	, m_autowrap(true)
	, m_wrappedWidth(-1)
	, m_heightInLines(1)
	, m_paddingPixH(7)
	, m_paddingPixV(1)
	, m_paddingPctH(0)
	, m_paddingPctV(0)
{
}

kvStaticText::kvStaticText(wxWindow* parent, const wxString& label, wxAlignment align)
	: kvStaticText(parent)
{
	m_align = align;
	m_label = label;
	Init();
}

// Each public constructor calls this last; the protected one binds nothing, so a derived class
// that skips this call never paints its text.
void kvStaticText::Init()
{
	Bind(wxEVT_PAINT, &kvStaticText::OnPaint, this);
	Bind(wxEVT_SIZE, &kvStaticText::OnResize, this);
}

kvStaticHeading::kvStaticHeading(wxWindow* parent, const wxString& label)
	: kvStaticText(parent)
{
	m_align = wxALIGN_CENTRE;
	m_paddingPixH = 4;
	m_paddingPctH = 0.08f;
	m_paddingPixV = 1;
	m_label = label;
	Init();
}

// Padding comes off both sides. A heading 210 wide keeps 210 - 8 - 33 = 169, the 33 being 0.08 *
// 210 * 2 cut to a whole number. A narrow control can give zero or less.
int kvStaticText::CalcWrapWidth(int controlWidth) const
{
	return controlWidth - m_paddingPixH * 2 - static_cast<int>(m_paddingPctH * controlWidth * 2);
}

bool kvStaticText::UpdateWrapping(bool forceUpdate)
{
	if (!m_autowrap)
		return false;

	const int wrapWidth = CalcWrapWidth(GetSize().GetWidth());
	if (!forceUpdate && wrapWidth == m_wrappedWidth)
		return false;
	m_wrappedWidth = wrapWidth;

	wxString wrapped;
	// The wrapper takes a negative width as "never wrap", so a control with no room gets an empty
	// text instead of one long line.
	if (wrapWidth > 1)
	{
		kvTextWrapper wrapper;
		wrapper.Wrap(*this, m_label, wrapWidth);
		wrapped = wrapper.GetResult();
	}
	if (wrapped == m_wrappedLabel)
		return false;
	m_wrappedLabel = wrapped;
	return true;
}

void kvStaticText::SetLabel(const wxString& label)
{
	bool changed = false;
	if (label != m_label)
	{
		m_label = label;
		changed = true;
	}
	// Forced, because the width is usually unchanged and the cached wrapping would otherwise be
	// kept for the old label.
	if (UpdateWrapping(true))
		changed = true;
	if (changed)
		Refresh();
	InvalidateBestSize();
}

kvStaticText& kvStaticText::Unwrapped()
{
	m_autowrap = false;
	Refresh();
	InvalidateBestSize();
	return *this;
}

kvStaticText& kvStaticText::SetHeight(int lines)
{
	m_heightInLines = lines;
	SetMinSize(wxSize(GetMinWidth(), kvGetCharHeight(this) * lines + m_paddingPixV * 2));
	return *this;
}

kvStaticText& kvStaticText::SetMinWidth(int width)
{
	SetMinSize(wxSize(width, GetMinHeight()));
	return *this;
}

kvStaticText& kvStaticText::SetBold(bool bold)
{
	wxFont font(GetFont());
	font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
	SetFont(font);
	InvalidateBestSize();
	return *this;
}

bool kvStaticText::Enable(bool enabled)
{
	const bool changed = _parent::Enable(enabled);
	Refresh();
	return changed;
}

void kvStaticText::OnResize(wxSizeEvent& evt)
{
	evt.Skip();
	Refresh();
}

// The width an auto-wrapped text may take before it is laid out: the smallest
// minimum width set on the windows around it, less an assumed margin per
// level; else two thirds of the screen.
int kvStaticText::FindParentWrapWidth() const
{
	// A window without a minimum width yields no positive candidate and is passed over. If only
	// the parent sets one, 300, the candidate is 300 - 8 = 292, and the default padding then
	// leaves 278 for the text. A wizard ends the search before its own width counts, a top-level
	// window after.
	int margin = 0;
	int best = INT_MAX;
	for (const wxWindow* win = this; win; win = win->GetParent())
	{
		if (win->IsKindOf(wxCLASSINFO(wxWizard)))
			break;
		const int candidate = win->GetMinWidth() - margin;
		if (candidate > 0 && candidate < best)
			best = candidate;
		margin += 8;
		if (win->IsTopLevel())
			break;
	}
	if (best == INT_MAX)
		best = static_cast<int>(wxDisplay(0u).GetGeometry().GetWidth() * 0.66) - margin * 2;
	return CalcWrapWidth(best);
}

wxSize kvStaticText::DoGetBestSize() const
{
	wxString text = m_label;
	if (m_autowrap)
	{
		kvTextWrapper wrapper;
		wrapper.Wrap(*this, m_label, FindParentWrapWidth());
		text = wrapper.GetResult();
	}

	wxClientDC dc(const_cast<kvStaticText*>(this));
	dc.SetFont(GetFont());
	wxCoord width = 0, height = 0;
	dc.GetMultiLineTextExtent(text, &width, &height);
	// An empty label still takes up one line, so the layout does not jump when text arrives.
	if (text.IsEmpty())
		height = kvGetCharHeight(this);

	width += m_paddingPixH * 2 + static_cast<int>(width * m_paddingPctH * 2);
	height += m_paddingPixV * 2 + static_cast<int>(height * m_paddingPctV * 2);
	return wxSize(width, height);
}

void kvStaticText::OnPaint(wxPaintEvent& evt)
{
	// Created before the early return, since a paint handler must construct a wxPaintDC even when
	// it draws nothing.
	wxPaintDC dc(this);
	const wxSize size = dc.GetSize();
	if (size.GetWidth() <= 0 || size.GetHeight() <= 0)
		return;
	(void)evt;

	dc.SetFont(GetFont());
	dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : wxTheColourDatabase->Find(wxT("LIGHT GREY")));

	const wxString* text = &m_label;
	if (m_autowrap)
	{
		UpdateWrapping(false);
		text = &m_wrappedLabel;
	}

	int top;
	// Headings come this way, as wxALIGN_CENTRE holds both centring bits. Text 30 high in a
	// control 40 high starts at 5; text taller than the control starts above its top edge.
	if (m_align & wxALIGN_CENTRE_VERTICAL)
	{
		wxCoord width = 0, height = 0;
		dc.GetMultiLineTextExtent(*text, &width, &height);
		top = (size.GetHeight() - height) / 2;
	}
	else
		top = static_cast<int>(m_paddingPctV * size.GetHeight()) + m_paddingPixV;

	kvWindowTextWriter writer(dc);
	writer.SetAlignment(m_align);
	writer.SetY(top);
	writer.WriteLn(*text);
}
