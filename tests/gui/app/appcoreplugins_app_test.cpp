// The plug-in manager inside the running application: VmPlugins is the
// program's host, the whole set driven from a worker thread is loaded and
// initialised on the GUI thread, its stages reaching the application's
// plug-in listeners on the main loop in order, and the file list takes the
// command line's files.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/PluginFileList.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/WindowFinder.h"

#include "core/pluginhost/pluginhost_support.h"
#include "support/PluginPaths.h"

#include <wx/thread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	class StageListener : public EventListener_Plugins
	{
	public:
		std::vector<std::string> stages;

	protected:
		void OnPluginLoaded() override { stages.push_back("loaded"); }
		void OnPluginInitialized() override { stages.push_back("initialized"); }
		void OnPluginShutdown() override { stages.push_back("shutdown"); }
		void OnPluginUnloaded() override { stages.push_back("unloaded"); }
	};
} // namespace

TEST(AppCorePlugins, AWorkersWholeSetRunsThroughTheGuiThread)
{
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp&) {
			EXPECT_EQ(GetCorePlugins(), &VmPlugins);
			// Start-up loads the set: the worker starts from none, its
			// events gone before the listener comes.
			ASSERT_TRUE(PumpUntil([] { return VmPlugins.AreLoaded(); }));
			VmPlugins.Unload();
			PumpFor(300);
			HostTestGsControl gs(HostTestGsLibrary); // records the thread of each call
			gs.Reset();
			StageListener listener;
			std::atomic<bool> done{false};
			std::thread worker([&] {
				wxString paths[PluginId_Count];
				NullPluginPaths(paths);
				paths[PluginId_GS] = PluginPath(HostTestGsLibrary);
				VmPlugins.Load(paths);
				VmPlugins.Init();
				VmPlugins.Shutdown();
				VmPlugins.Unload();
				done = true;
			});
			EXPECT_TRUE(PumpUntil([&] { return done && listener.stages.size() == 4; }, 20000));
			worker.join();
			EXPECT_EQ(gs.CallThread("GSinit"), static_cast<unsigned long>(pthread_self()));
			EXPECT_EQ(gs.CallThread("GSshutdown"), static_cast<unsigned long>(pthread_self()));
			EXPECT_EQ(listener.stages, (std::vector<std::string>{"loaded", "initialized", "shutdown", "unloaded"}));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

// The program's file list takes the command line's files of this run.
TEST(AppCorePlugins, TheFileListTakesTheCommandLinesExistingFiles)
{
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp& app) {
			app.Overrides.Filenames.Plugins[PluginId_PAD] = wxFileName(PluginPath("nullPAD"));
			app.Overrides.Filenames.Plugins[PluginId_SPU2] = wxFileName(L"/nonexistent/libSPU2.so");
			wxString files[PluginId_Count];
			BuildPluginFileList(files);
			EXPECT_EQ(files[PluginId_PAD], PluginPath("nullPAD"));
			EXPECT_EQ(files[PluginId_SPU2], g_AppConfig->GetPluginFilePath(PluginId_SPU2).GetFullPath());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}
