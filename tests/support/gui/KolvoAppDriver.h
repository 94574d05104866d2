#pragma once

// Runs the application object inside the test process, for end-to-end tests
// that must look inside: its OnInit with the given command line, then a script
// of steps, each posted to its event loop once the previous one has returned,
// then its main loop until the program ends. The test program names KolvoApp
// with KV_GUI_TEST_APP; the application runs once per process (ctest starts one
// process per test). The application starts with the project's null plug-ins
// as if the command line named them, so start-up's load of the plug-ins
// succeeds whatever the settings say (WithSettingsPlugins starts without).

#include <functional>
#include <string>
#include <vector>

class KolvoApp;

namespace KvTest
{
	class KolvoAppDriver
	{
	public:
		typedef std::function<void(KolvoApp&)> StepFn;

		explicit KolvoAppDriver(std::vector<std::string> args = {});

		KolvoAppDriver& Step(StepFn step);
		// A menu command as the user would choose it: a menu event with this id to the main window.
		KolvoAppDriver& PostMenuCommand(int id);
		// Closes the main window, which ends the program.
		KolvoAppDriver& CloseMainWindow();
		// Starts as on a new user's first run: the user-mode ini is left as it
		// is, so without "RunWizard" the first-time wizard runs. Otherwise Run
		// writes "RunWizard" = false there first when the key is missing.
		KolvoAppDriver& AsFirstRun();
		// Starts with the plug-ins the settings name instead of the null ones
		// as command-line plug-ins, so start-up's load can fail as a user's does.
		KolvoAppDriver& WithSettingsPlugins();

		// Runs the program; answers its exit code (OnRun's), or -1 when OnInit failed,
		// the application is not a KolvoApp or it has already run. A program still
		// running after timeoutMs fails the test and is told to end.
		int Run(int timeoutMs = 30000);

	private:
		std::vector<std::string> m_args;
		std::vector<StepFn> m_steps;
		bool m_firstRun = false;
		bool m_settingsPlugins = false;
	};

	// Drops the null plug-ins the driver named as if on the command line, so
	// the configured plug-ins count from here on (a step of the running app).
	void ForgetCommandLinePlugins(KolvoApp& app);
} // namespace KvTest
