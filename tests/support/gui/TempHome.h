#pragma once

// An empty HOME and config folder for the rest of the test process, so the
// application's settings land in a temporary folder; and the common run of
// the application there: one step, then its window closed.

#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"

#include <cstdlib>

namespace KvTest
{
	struct TempHome
	{
		TempDir home{"kv_gui_home"};
		TempHome()
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
			unsetenv("XDG_DOCUMENTS_DIR");
		}
	};

	// Answers the program's exit code.
	inline int RunStepInTempHome(const KolvoAppDriver::StepFn& step)
	{
		TempHome home;
		KolvoAppDriver driver;
		driver.Step(step).CloseMainWindow();
		return driver.Run();
	}
} // namespace KvTest
