// The folder a first start of build/bin/kolvo searches for plug-ins (the
// program folder's "plugins") holds the null plug-ins and nothing else: for
// every type exactly one library there implements it, at the host's version.
#include "gui/app/PluginFileList.h"
#include "gui/settings/PluginLibraryProbe.h"

#include "pluginhost/PluginTables.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

TEST(ProgramPluginsFolder, OffersOneNullPluginPerType)
{
	const wxDirName folder(wxString::FromUTF8(KV_BUILD_DIR "/bin/plugins"));
	wxArrayString files;
	ASSERT_EQ(EnumeratePluginsInFolder(folder, &files), 7) << folder.ToString();
	for (const PluginInfo* info = PluginInfoTable; info->shortname; ++info)
	{
		wxArrayString offered;
		for (const wxString& file : files)
		{
			PluginLibraryProbe probe(file);
			if ((probe.TypeMask & info->typemask) && probe.GetLibVersion2 &&
				IsPluginApiVersionAccepted(*info, probe.GetLibVersion2(info->typemask)))
				offered.Add(wxFileName(file).GetFullName());
		}
		ASSERT_EQ(offered.size(), 1u) << info->shortname;
		EXPECT_EQ(offered[0], L"libnull" + info->GetShortname() + L".so");
	}
}
