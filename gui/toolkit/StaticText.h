#pragma once

// A static text that wraps its label to its own width (through kvTextWrapper)
// and re-wraps when resized, and its centred variant for headings.

#include <wx/control.h>

class kvStaticText : public wxControl
{
	typedef wxControl _parent;

protected:
	wxString m_label;        // unwrapped
	wxString m_wrappedLabel; // as last wrapped
	wxAlignment m_align;
	bool m_autowrap;
	int m_wrappedWidth; // wrap width of the last wrapping
	int m_heightInLines;
	int m_paddingPixH;
	int m_paddingPixV;
	float m_paddingPctH; // margins as fractions of the width and height
	float m_paddingPctV;

public:
	kvStaticText(wxWindow* parent, const wxString& label, wxAlignment align = wxALIGN_CENTRE_HORIZONTAL);
	~kvStaticText() override = default;

	void SetLabel(const wxString& label) override;
	wxString GetLabel() const override { return m_label; }
	const wxString& GetWrappedLabel() const { return m_wrappedLabel; }

	// Re-wraps at the current width; returns whether the shown text changed.
	bool UpdateWrapping(bool forceUpdate);
	kvStaticText& Unwrapped();
	kvStaticText& SetHeight(int lines);
	kvStaticText& SetMinWidth(int width);
	kvStaticText& SetBold(bool bold = true);

	bool Enable(bool enabled = true) override;

	// Horizontal width left for the text in a control this wide.
	int CalcWrapWidth(int controlWidth) const;

protected:
	explicit kvStaticText(wxWindow* parent); // for kvStaticHeading
	void Init();
	wxSize DoGetBestSize() const override;
	int FindParentWrapWidth() const;
	void OnPaint(wxPaintEvent& evt);
	void OnResize(wxSizeEvent& evt);
};

class kvStaticHeading : public kvStaticText
{
public:
	kvStaticHeading(wxWindow* parent, const wxString& label);
	~kvStaticHeading() override = default;
};
