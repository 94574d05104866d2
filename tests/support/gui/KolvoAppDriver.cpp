/*
 * Collects a command line and a list of steps, then takes the application object through start-up,
 * main loop and shutdown inside the test process. Step and the calls built on it only queue; Run
 * posts the first step to the event loop, and each later one is posted after its predecessor
 * returns. A process-wide flag makes a second Run fail.
 */
#include "support/gui/KolvoAppDriver.h"

#include "gui/app/App.h"
#include "gui/app/AppSettingsFiles.h"

#include "support/PluginPaths.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/timer.h>

#include <memory>

namespace KvTest
{
	namespace
	{
		bool s_ranOnce = false;

		void RunStepsFrom(KolvoApp& app, std::shared_ptr<std::vector<KolvoAppDriver::StepFn>> steps, size_t index)
		{
			if (index >= steps->size())
				return;
			(*steps)[index](app);
			// Posting instead of looping lets the event loop handle what this step caused before
			// the next one runs. Each posted call holds the shared pointer, which keeps the list
			// alive between steps.
			app.CallAfter([&app, steps, index] { RunStepsFrom(app, steps, index + 1); });
		}
	} // namespace

	KolvoAppDriver::KolvoAppDriver(std::vector<std::string> args)
		: m_args(std::move(args))
	{
	}

	KolvoAppDriver& KolvoAppDriver::Step(StepFn step)
	{
		m_steps.push_back(std::move(step));
		return *this;
	}

	KolvoAppDriver& KolvoAppDriver::PostMenuCommand(int id)
	{
		return Step([id](KolvoApp& app) {
			wxFrame* frame = app.GetMainFrame();
			// A failed assert leaves only this step; the steps after it still run.
			ASSERT_NE(frame, nullptr) << "no main window for menu command " << id;
			wxCommandEvent command(wxEVT_MENU, id);
			command.SetEventObject(frame);
			frame->GetEventHandler()->ProcessEvent(command);
		});
	}

	KolvoAppDriver& KolvoAppDriver::AsFirstRun()
	{
		m_firstRun = true;
		return *this;
	}

	KolvoAppDriver& KolvoAppDriver::WithSettingsPlugins()
	{
		m_settingsPlugins = true;
		return *this;
	}

	KolvoAppDriver& KolvoAppDriver::CloseMainWindow()
	{
		return Step([](KolvoApp& app) {
			if (wxFrame* frame = app.GetMainFrame())
				frame->Close();
		});
	}

	int KolvoAppDriver::Run(int timeoutMs)
	{
		KolvoApp* app = dynamic_cast<KolvoApp*>(wxTheApp);
		if (!app)
		{
			ADD_FAILURE() << "KolvoAppDriver needs KV_GUI_TEST_APP(KolvoApp) in the test program.";
			return -1;
		}
		if (s_ranOnce)
		{
			ADD_FAILURE() << "The application runs once per process; run this test on its own (--gtest_filter).";
			return -1;
		}
		// Set before start-up, so a failed OnInit also uses up the process's single run.
		s_ranOnce = true;

		std::vector<char*> argv;
		std::string program("kolvo");
		argv.push_back(program.data());
		for (std::string& a : m_args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		if (!m_firstRun)
		{
			// A test that is not about the first run must not stop in the wizard.
			std::unique_ptr<wxConfigBase> userMode(OpenUserConfiguration());
			// An entry already there is kept, whatever its value.
			if (!userMode->HasEntry(L"RunWizard"))
				userMode->Write(L"RunWizard", false);
		}

		// The closing null is not counted: two arguments give an argc of 3 and four entries in
		// argv.
		app->argc = int(m_args.size() + 1);
		app->argv.Init(app->argc, argv.data());

		if (!m_settingsPlugins)
		{
			wxString nullPlugins[PluginId_Count];
			NullPluginPaths(nullPlugins);
			for (int id = 0; id < PluginId_Count; ++id)
				app->Overrides.Filenames.Plugins[id] = wxFileName(nullPlugins[id]);
		}
		if (!app->CallOnInit())
		{
			app->OnExit();
			return -1;
		}

		wxTimer watchdog;
		watchdog.Bind(wxEVT_TIMER, [app, timeoutMs](wxTimerEvent&) {
			ADD_FAILURE() << "The application still ran after " << timeoutMs << " ms.";
			app->ExitMainLoop();
		});
		// The time limit counts from here, so time spent in OnInit is not part of it.
		watchdog.StartOnce(timeoutMs);

		auto steps = std::make_shared<std::vector<StepFn>>(m_steps);
		app->CallAfter([app, steps] { RunStepsFrom(*app, steps, 0); });
		const int code = app->OnRun();
		watchdog.Stop();
		app->OnExit();
		return code;
	}

	void ForgetCommandLinePlugins(KolvoApp& app)
	{
		for (wxFileName& file : app.Overrides.Filenames.Plugins)
			file.Clear();
	}
} // namespace KvTest
