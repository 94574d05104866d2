// The dialog that waits for a background task: it closes when the task
// reports completion, and hands a failed task's exception to its caller.
#include "gui/toolkit/WaitForTaskDialog.h"

#include "gui/toolkit/AppCommandEvents.h"
#include "gui/toolkit/StaticText.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/windowptr.h>

#include <thread>

using namespace KvTest;

namespace
{
	// Runs the task on a worker once the dialog's modal loop has started, as a
	// caller would after ShowModal; the worker posts the record, then the event.
	int RunTask(WaitForTaskDialog& dialog, const Exception::BaseException* failure, std::thread& worker)
	{
		dialog.CallAfter([&dialog, failure, &worker] {
			EXPECT_TRUE(dialog.IsModal());
			worker = std::thread([&dialog, failure] {
				if (failure)
					dialog.GetSyncState().SetException(*failure);
				dialog.GetSyncState().PostResult();
				wxQueueEvent(&dialog, new wxCommandEvent(kvEvt_ThreadTaskComplete));
			});
		});
		return dialog.ShowModal();
	}
} // namespace

TEST(WaitForTaskDialogTest, HeadingFallsBackToTitleThenTheStandardText)
{
	struct Case
	{
		const wxChar* title;
		const wxChar* heading;
		const wxChar* shown;
	};
	const Case cases[] = {
		{L"Title", L"Heading", L"Heading"},
		{L"Title", L"", L"Title"},
		{L"", L"", L"Waiting for task..."},
	};
	for (const Case& c : cases)
	{
		wxWindowPtr<WaitForTaskDialog> dialog(new WaitForTaskDialog(c.title, c.heading));
		EXPECT_EQ(dialog->GetTitle(), L"Waiting for tasks...");
		EXPECT_GE(dialog->GetMinWidth(), 300);
		kvStaticHeading* heading = dynamic_cast<kvStaticHeading*>(
			FindWindowWhere(dialog.get(), [](wxWindow& w) { return dynamic_cast<kvStaticHeading*>(&w) != nullptr; }));
		ASSERT_NE(heading, nullptr);
		EXPECT_EQ(heading->GetLabel(), c.shown);
	}
}

TEST(WaitForTaskDialogTest, ClosesWithOkWhenTheTaskCompletes)
{
	wxWindowPtr<WaitForTaskDialog> dialog(new WaitForTaskDialog(L"Saving"));
	std::thread worker;
	EXPECT_EQ(RunTask(*dialog, nullptr, worker), wxID_OK);
	worker.join();
	EXPECT_FALSE(dialog->IsModal());
}

TEST(WaitForTaskDialogTest, FailedTaskRethrowsAfterTheDialogClosed)
{
	wxWindowPtr<WaitForTaskDialog> dialog(new WaitForTaskDialog(L"Saving"));
	std::thread worker;
	Exception::RuntimeError failure;
	failure.SetDiagnosticMessage(L"the task failed");
	bool closedBeforeThrow = false;
	try
	{
		RunTask(*dialog, &failure, worker);
		ADD_FAILURE() << "no exception";
	}
	catch (const Exception::RuntimeError& ex)
	{
		closedBeforeThrow = !dialog->IsModal();
		EXPECT_EQ(ex.DiagnosticMessage(), L"the task failed");
	}
	worker.join();
	EXPECT_TRUE(closedBeforeThrow);
}
