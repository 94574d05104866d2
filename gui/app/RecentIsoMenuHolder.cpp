/*
 * Builds the recent-image menu with its list and hands both out through the application. The
 * holder is created on first request, and every accessor goes through that one step.
 */
#include "gui/app/RecentIsoMenuHolder.h"

#include "gui/app/App.h"
#include "gui/app/RecentIsoList.h"
#include "gui/frames/MainMenuIds.h"

#include "Utilities/StringHelpers.h"

#include <wx/menu.h>

RecentIsoMenuHolder::RecentIsoMenuHolder()
	: m_menu(new wxMenu)
{
	m_menu->Append(ID_ISO_BROWSE, GetTranslatedString(L"Browse..."),
		GetTranslatedString(L"Browse for an Iso that is not in your recent history."));
	// The list keeps a plain pointer to the menu and fills it at once, so the menu must exist
	// first, with "Browse..." already at its top.
	m_list.reset(new RecentIsoList(m_menu.get()));
}

RecentIsoMenuHolder::~RecentIsoMenuHolder() { m_list.reset(); }

RecentIsoMenuHolder& KolvoApp::GetRecentIsoMenuHolder()
{
	if (!m_RecentIsoMenuHolder)
		m_RecentIsoMenuHolder.reset(new RecentIsoMenuHolder);
	return *m_RecentIsoMenuHolder;
}

wxMenu& KolvoApp::GetRecentIsoMenu() { return GetRecentIsoMenuHolder().GetMenu(); }
RecentIsoList& KolvoApp::GetRecentIsoList() { return GetRecentIsoMenuHolder().GetList(); }
