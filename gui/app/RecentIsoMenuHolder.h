#pragma once

// The recent-image menu ("Browse..." and the recent images after it) and the
// list that fills it, owned by the application apart from the resource cache
// (KolvoApp::GetRecentIsoMenu, KolvoApp::GetRecentIsoList). The main window
// shows the menu as "Iso Selector" without owning it.

#include <memory>

class RecentIsoList;
class wxMenu;

class RecentIsoMenuHolder
{
public:
	RecentIsoMenuHolder();
	// The list goes first, then the menu with its items.
	~RecentIsoMenuHolder();

	wxMenu& GetMenu() { return *m_menu; }
	RecentIsoList& GetList() { return *m_list; }

private:
	std::unique_ptr<wxMenu> m_menu;
	std::unique_ptr<RecentIsoList> m_list;
};
