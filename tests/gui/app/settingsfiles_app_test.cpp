// The settings files inside the running application: the events that carry
// the ini objects, where the files land in an empty HOME, and saves asked
// for from worker threads.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/AppTraits.h"

#include <wx/fileconf.h>
#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace KvTest;

namespace
{
	// Drives the settings files through a running application and checks what reaches the
	// listeners and the disk. Each settings test first points the environment at an empty home,
	// then queues steps that run on the GUI thread once the driver starts. The recording listener
	// notes load and save events in arrival order and can run a hook in the middle of a UI save.
	// Worker tests hand their requests to a helper thread, which posts the clean-up and the
	// closing of the main window back to the GUI thread, so the run ends only after the requests
	// are done.
	struct RecordingListener : EventListener_AppStatus
	{
		std::vector<AppStatus> events;
		std::function<void()> onUiSave;

		void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override { Record(evt); }
		void OnVmSettingsLoadSave(const SettingsEventRecord& evt) override { Record(evt); }

		void Record(const SettingsEventRecord& evt)
		{
			EXPECT_TRUE(evt.ini.IsOk());
			events.push_back(evt.evt_type);
			// The event is stored before the hook runs, so a hook that calls UiSaves() already
			// counts the save in progress.
			if (evt.evt_type == AppStatus_UiSettingsSave && onUiSave)
				onUiSave();
		}

		int UiSaves() const { return int(std::count(events.begin(), events.end(), AppStatus_UiSettingsSave)); }
	};

	// An empty HOME and config folder for the whole test process.
	struct EmptyHome
	{
		TempDir home{"kv_app_home"};
		// Built from home, so it must stay declared after it.
		std::string config = home / ".config";
		EmptyHome()
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", config.c_str(), 1);
			// A set documents variable would move the default folders away from HOME/Documents,
			// where the first test looks.
			unsetenv("XDG_DOCUMENTS_DIR");
		}
	};

	// A fresh record and a listener, the worker's requests, then on the GUI
	// thread the listener and the configuration go and the program ends.
	void RunWorkerThenClose(KolvoApp& app, std::thread& worker, std::unique_ptr<RecordingListener>& listener,
		std::function<void()> work)
	{
		delete g_AppConfig;
		g_AppConfig = new AppConfig();
		listener = std::make_unique<RecordingListener>();
		// The thread keeps references to app and listener, so the caller must hold both until it
		// joins; work is copied.
		worker = std::thread([&app, &listener, work] {
			work();
			// work() has returned by now, so its reads of the listener come before the reset.
			app.CallAfter([&app, &listener] {
				listener.reset();
				delete wxConfigBase::Set(nullptr);
				app.GetMainFrame()->Close();
			});
		});
	}
} // namespace

TEST(SettingsFiles, LoadThenSaveLeavesTheFilesInTheDefaultFolders)
{
	EmptyHome empty;
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp&) {
			OnSettingsFolderChanged(false);
			// Set returns the previous configuration object; deleting it lets wxFileConfig write
			// what is still unsaved.
			delete wxConfigBase::Set(nullptr);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);

	const std::string inis = empty.home / "Documents/KOLVO/inis";
	EXPECT_TRUE(std::filesystem::is_regular_file(inis + "/KOLVO_ui.ini"));
	EXPECT_TRUE(std::filesystem::is_regular_file(inis + "/KOLVO_vm.ini"));
	// The user-mode file lies in the config folder, apart from the inis folder, because it says
	// where that folder is.
	const std::string userMode = TempDir::read(empty.config + "/kolvo/usermode.ini");
	EXPECT_NE(userMode.find("DocumentsFolderMode=User"), std::string::npos) << userMode;
}

TEST(SettingsFiles, LoadAndSaveEventsArriveUiFirstWithTheirIni)
{
	EmptyHome empty;
	std::vector<AppStatus> events;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp&) {
			RecordingListener listener;
			OnSettingsFolderChanged(false);
			// Copied out because the listener ends with this step, while the comparison waits
			// until the program has finished.
			events = listener.events;
			delete wxConfigBase::Set(nullptr);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	const std::vector<AppStatus> expected = {AppStatus_UiSettingsLoad, AppStatus_VmSettingsLoad,
		AppStatus_UiSettingsSave, AppStatus_VmSettingsSave};
	EXPECT_EQ(events, expected);
}

TEST(SettingsFiles, TenSavesFromAWorkerWhileOneIsPendingWriteOnce)
{
	EmptyHome empty;
	std::unique_ptr<RecordingListener> listener;
	// Starts at -1, so a count that was never taken cannot pass for zero saves.
	std::atomic<int> saves(-1);
	std::thread worker;
	KolvoAppDriver driver;
	driver.Step([&](KolvoApp& app) {
		// The GUI thread waits here, so the first posted save is still pending
		// for the other nine.
		std::promise<void> asked;
		std::future<void> allAsked = asked.get_future();
		RunWorkerThenClose(app, worker, listener, [&app, &saves, &listener, &asked] {
			for (int i = 0; i < 10; ++i)
				AppSaveSettings();
			// Releases the GUI thread only after the tenth request; the ping that follows needs
			// that thread free to run the queue.
			asked.set_value();
			app.PingIdleQueueAndWait();
			saves = listener->UiSaves();
		});
		allAsked.wait();
	});
	EXPECT_EQ(driver.Run(), 0);
	worker.join();
	EXPECT_EQ(saves, 1);
}

TEST(SettingsFiles, ASaveAskedForWhileOneRunsIsWrittenAfterwards)
{
	EmptyHome empty;
	const std::string ui = empty.home / "KOLVO_ui.ini";
	std::unique_ptr<RecordingListener> listener;
	std::atomic<int> saves(-1);
	std::thread worker;
	KolvoAppDriver driver;
	driver.Step([&](KolvoApp& app) {
		delete wxConfigBase::Set(OpenFileConfig(wxString::FromUTF8(ui)));
		RunWorkerThenClose(app, worker, listener, [&app, &saves, &listener] {
			AppSaveSettings();
			// The first wait covers the requested save, the second the one asked for by the hook
			// during it.
			app.PingIdleQueueAndWait();
			app.PingIdleQueueAndWait();
			saves = listener->UiSaves();
		});
		// Set after the worker has started, yet in time: this step still occupies the GUI thread,
		// so the posted save cannot run before it ends.
		listener->onUiSave = [&listener] {
			// The second save counts 2 and returns here; without this each save would ask for
			// another.
			if (listener->UiSaves() != 1)
				return;
			// The record changes after the first save wrote it; the change is asked to be saved.
			g_AppConfig->DeskTheme = L"Newer";
			// Asked from another thread so that it takes the posted route; the join makes sure the
			// request is in before the running save goes on.
			std::thread([] { AppSaveSettings(); }).join();
		};
	});
	EXPECT_EQ(driver.Run(), 0);
	worker.join();
	EXPECT_EQ(saves, 2);
	EXPECT_NE(TempDir::read(ui).find("DeskTheme=Newer"), std::string::npos);
}

TEST(KolvoStandardPaths, TheProgramsDataIsBesideItAndItsTranslationsInLangs)
{
	wxString data, resources, program;
	bool ours = false;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp&) {
			wxStandardPaths& paths = wxStandardPaths::Get();
			ours = dynamic_cast<KolvoStandardPaths*>(&paths) != nullptr;
			data = paths.GetDataDir();
			resources = paths.GetResourcesDir();
			program = GetProgramFolder().ToString();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	// The executable's folder is taken from the kernel's link, so the expected value does not
	// depend on the functions under test.
	const wxString exeFolder = wxFileName(wxString::FromUTF8(
											  std::filesystem::read_symlink("/proc/self/exe").string()))
								   .GetPath();
	EXPECT_TRUE(ours);
	EXPECT_EQ(data, exeFolder);
	EXPECT_EQ(resources, exeFolder + L"/Langs");
	EXPECT_EQ(program, exeFolder);
}
