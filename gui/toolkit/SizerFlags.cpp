/*
 * Builds wxSizerFlags and removes alignment or expand bits that do not suit the target sizer. The
 * presets and kvAlignment go through Preset, which fits the bits with kvFitSizerFlags and has
 * MakeFlags assemble the result; a null target leaves the bits as they are. The SizerAdd functions
 * do no fitting and return the sizer for chaining, and those taking a window or child sizer skip
 * null.
 */
#include "gui/toolkit/SizerFlags.h"

namespace
{
	wxSizerFlags MakeFlags(int proportion, int flags, int border)
	{
		wxSizerFlags result(proportion);
		// The single flag word is split: the side bits place the border, expanding is set by its
		// own call, and the remainder goes in as alignment.
		result.Border(flags & wxALL, border).Align(flags & ~(wxALL | wxEXPAND));
		if (flags & wxEXPAND)
			result.Expand();
		return result;
	}

	wxSizerFlags Preset(int proportion, int flags, int border, const wxSizer* target)
	{
		return MakeFlags(proportion, kvFitSizerFlags(target, flags), border);
	}
} // namespace

int kvFitSizerFlags(const wxSizer* target, int flags)
{
	// dynamic_cast: wxDynamicCast's static downcast of another sizer is undefined.
	if (const wxBoxSizer* box = dynamic_cast<const wxBoxSizer*>(target))
	{
		// A wxStaticBoxSizer is a wxBoxSizer too and takes this branch. In a horizontal box
		// wxALIGN_RIGHT lies along the box and is dropped, as happens to the buttons of
		// MessageButtonPanel.
		const bool vertical = box->GetOrientation() == wxVERTICAL;
		const int across = vertical ? (wxALIGN_RIGHT | wxALIGN_CENTRE_HORIZONTAL) : (wxALIGN_BOTTOM | wxALIGN_CENTRE_VERTICAL);
		const int alongEnd = vertical ? wxALIGN_BOTTOM : wxALIGN_RIGHT;
		const int alongCentre = vertical ? wxALIGN_CENTRE_VERTICAL : wxALIGN_CENTRE_HORIZONTAL;
		const int acrossCentre = vertical ? wxALIGN_CENTRE_HORIZONTAL : wxALIGN_CENTRE_VERTICAL;

		// An expanded item fills the box across; an alignment there means nothing.
		if ((flags & wxEXPAND) && !(flags & wxSHAPED))
			flags &= ~across;
		// Along the box only centring both ways is accepted (as wxALIGN_CENTRE).
		flags &= ~alongEnd;
		// This follows the removal of the across bits on purpose of order: an expanded item
		// centred both ways has lost its across centring by now, so it loses the other one here
		// too.
		if (!(flags & acrossCentre))
			flags &= ~alongCentre;
	}
	else if (target && (flags & wxEXPAND))
	{
		// A grid cell item aligned both ways would never expand.
		const bool horizontal = (flags & (wxALIGN_RIGHT | wxALIGN_CENTRE_HORIZONTAL)) != 0;
		const bool vertical = (flags & (wxALIGN_BOTTOM | wxALIGN_CENTRE_VERTICAL)) != 0;
		// Expand with right and bottom loses the expanding; expand with right alone keeps it.
		if (horizontal && vertical)
			flags &= ~wxEXPAND;
	}
	return flags;
}

wxSizerFlags kvFitSizerFlags(const wxSizer* target, const wxSizerFlags& flags)
{
	return MakeFlags(flags.GetProportion(), kvFitSizerFlags(target, flags.GetFlags()), flags.GetBorderInPixels());
}

int kvAlignment::ApplyTo(int flags) const
{
	// The centre kinds add to the alignment already there, so both can be combined. Right and
	// Bottom clear other bits before setting their own, and Left and Top only clear, since the
	// library's left and top alignments are zero.
	switch (kind)
	{
		case Centre: return flags | wxALIGN_CENTRE_HORIZONTAL;
		case CentreVertical: return flags | wxALIGN_CENTRE_VERTICAL;
		case Left:
		case Top: return flags & ~0xF00;
		case Right: return (flags & ~0xD00) | wxALIGN_RIGHT;
		case Bottom: return (flags & ~0xB00) | wxALIGN_BOTTOM;
		default: return flags;
	}
}

wxSizerFlags kvAlignment::MakeSizerFlags(const wxSizerFlags& flags, const wxSizer* target) const
{
	// The alignment goes in before the fitting, so a kind that does not suit the target is dropped
	// again.
	return Preset(flags.GetProportion(), ApplyTo(flags.GetFlags()), flags.GetBorderInPixels(), target);
}

namespace kvSizerFlags
{
	wxSizerFlags StdSpace(const wxSizer* target) { return Preset(0, wxALL, 4, target); }
	wxSizerFlags StdExpand(const wxSizer* target) { return Preset(0, wxALL | wxEXPAND, 4, target); }
	wxSizerFlags StdCenter(const wxSizer* target) { return Preset(0, wxALL | wxALIGN_CENTRE, 10, target); }
	// In a horizontal box the right alignment is removed and only the border of 4 remains.
	wxSizerFlags StdButton(const wxSizer* target) { return Preset(0, wxALL | wxALIGN_RIGHT, 4, target); }
	wxSizerFlags SubGroup(const wxSizer* target)
	{
		return Preset(0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 2, target);
	}
	wxSizerFlags Border(int sides, int border, const wxSizer* target) { return Preset(0, sides, border, target); }
	wxSizerFlags Expand(int proportion, int flags, int border, const wxSizer* target)
	{
		return Preset(proportion, flags | wxEXPAND, border, target);
	}
} // namespace kvSizerFlags

wxSizer& SizerAddExpand(wxSizer& sizer, wxWindow* window)
{
	if (window)
		sizer.Add(window, wxSizerFlags().Expand());
	return sizer;
}

wxSizer& SizerAddSpacer(wxSizer& sizer, int size)
{
	// The spacer is square, so it leaves the same gap in a horizontal box as in a vertical one.
	sizer.Add(size, size);
	return sizer;
}

wxSizer& SizerAddStretch(wxSizer& sizer, int proportion)
{
	// Spare room is shared by proportion: 2 beside a single 1 takes two thirds.
	sizer.AddStretchSpacer(proportion);
	return sizer;
}

wxSizer& SizerAdd(wxSizer& sizer, wxWindow* window)
{
	if (window)
		sizer.Add(window);
	return sizer;
}

wxSizer& SizerAdd(wxSizer& sizer, wxSizer* child)
{
	if (child)
		sizer.Add(child);
	return sizer;
}
