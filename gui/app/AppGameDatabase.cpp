#include "gui/app/App.h"
#include "gui/app/AppResources.h"
#include "gui/app/AppTraits.h"

#include "system/GameDatabase.h"

GameDatabase* KolvoApp::GetGameDatabase()
{
	AppResources& res = GetResourceCache();
	// The start-up loader and the first resume may both ask for it.
	std::lock_guard<std::mutex> lock(m_mtx_LoadingGameDB);
	if (!res.GameDB)
	{
		std::unique_ptr<GameDatabase> db(new GameDatabase);
		db->LoadFromFile(L"GameIndex.dbf", KolvoStandardPaths::Instance().GetDataDir());
		res.GameDB = std::move(db);
	}
	return res.GameDB.get();
}
