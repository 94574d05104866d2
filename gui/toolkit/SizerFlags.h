#pragma once

// Sizer-flag presets of the program's panels and dialogs, alignments combined
// into sizer flags, and the fitting of flags to the sizer they go into: the
// toolkit asserts on bits a sizer ignores (a right alignment in a horizontal
// box, an alignment across a box together with expand), so the bits the target
// ignores are dropped rather than the checks switched off.

#include <wx/sizer.h>

class wxWindow;

// The flags with the bits the target sizer ignores dropped (a null target
// keeps them all).
int kvFitSizerFlags(const wxSizer* target, int flags);
wxSizerFlags kvFitSizerFlags(const wxSizer* target, const wxSizerFlags& flags);

struct kvAlignment
{
	enum Kind
	{
		Centre = 0,
		CentreVertical,
		Left,
		Right,
		Top,
		Bottom,
		None,
	};

	Kind kind;

	kvAlignment(Kind k = None)
		: kind(k)
	{
	}

	// The given flags (proportion and border kept) with this alignment.
	wxSizerFlags MakeSizerFlags(const wxSizerFlags& flags, const wxSizer* target = nullptr) const;
	int ApplyTo(int flags) const;
};

namespace kvSizerFlags
{
	wxSizerFlags StdSpace(const wxSizer* target = nullptr);
	wxSizerFlags StdExpand(const wxSizer* target = nullptr);
	wxSizerFlags StdCenter(const wxSizer* target = nullptr);
	wxSizerFlags StdButton(const wxSizer* target = nullptr);
	wxSizerFlags SubGroup(const wxSizer* target = nullptr);
	wxSizerFlags Border(int sides, int border, const wxSizer* target = nullptr);
	wxSizerFlags Expand(int proportion, int flags, int border, const wxSizer* target = nullptr);
} // namespace kvSizerFlags

// Adds the window expanded without a border; nothing for a null window.
wxSizer& SizerAddExpand(wxSizer& sizer, wxWindow* window);
// A square spacer of size pixels.
wxSizer& SizerAddSpacer(wxSizer& sizer, int size);
// A stretching spacer taking its proportion of the free room.
wxSizer& SizerAddStretch(wxSizer& sizer, int proportion);
// The window or sizer with default flags; nothing for a null one.
wxSizer& SizerAdd(wxSizer& sizer, wxWindow* window);
wxSizer& SizerAdd(wxSizer& sizer, wxSizer* child);
