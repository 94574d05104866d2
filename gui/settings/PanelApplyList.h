#pragma once

// The settings panels of one applicable window (a settings dialog or a wizard
// page), applied all at once: either every panel's values take effect, or a
// refusal puts the previous settings back.

#include <list>

#include <wx/defs.h>

class BaseApplicableConfigPanel;
class wxBookCtrlBase;

class PanelApplyList
{
public:
	PanelApplyList();

	// The panels in the order they were built; each joins once and leaves when destroyed.
	std::list<BaseApplicableConfigPanel*> Panels;
	// The page and book that panels built from now on record as their owners.
	int CurrentPage;
	wxBookCtrlBase* CurrentBook;

	void Add(BaseApplicableConfigPanel* panel) { Panels.push_back(panel); }
	void Remove(BaseApplicableConfigPanel* panel) { Panels.remove(panel); }

	// Applies every panel, then the settings as a whole. False when a panel
	// refused (the previous settings are back, the user was told when the
	// refusal was verbose); any other exception restores them too and goes on.
	bool ApplyAll();
	// Forgets the panels and the book; the current page stays.
	void Clear();
};

// What an applicable window offers its panels: its apply list.
class ApplyListHolder
{
public:
	virtual ~ApplyListHolder() = default;
	virtual PanelApplyList& GetApplyList() = 0;
};
