#pragma once

// The main of every GUI test program: GoogleTest first, then the toolkit on the
// display with a stderr log target and an assert handler that fails the
// running test (wx's own log and assert boxes would hang an unattended run).
//
// A program whose tests drive the application object themselves (KolvoAppDriver)
// names its class once with KV_GUI_TEST_APP; the main then creates that object
// but leaves its OnInit to the tests. Otherwise the main creates the toolkit's
// application object (wxAppWithHelpers) and runs its OnInit.

class wxApp;

namespace KvTest
{
	typedef wxApp* (*GuiTestAppFactory)();

	struct GuiTestAppRegistrar
	{
		explicit GuiTestAppRegistrar(GuiTestAppFactory factory);
	};

	// Runs the tests; called by the library's main.
	int GuiTestMain(int argc, char** argv);

	// The main of the GUI side's headless tests: the toolkit's base only
	// (a console application object, no display), the same log target and
	// assert handler.
	int HeadlessTestMain(int argc, char** argv);
} // namespace KvTest

#define KV_GUI_TEST_APP(AppClass) \
	static ::KvTest::GuiTestAppRegistrar kvGuiTestAppRegistrar([]() -> wxApp* { return new AppClass; })
