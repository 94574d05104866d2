// The program log's scroll thumb held on the display: the press on the
// thumb of the native vertical scroll bar pauses a running machine, the
// release lets it go on; a press beside the thumb pauses nothing.
#include "gui/app/App.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogTextCtrl.h"

#include "support/gui/KolvoAppDriver.h"
#include "support/gui/RunnableMachine.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// A button event as the window system delivers it, to the scroll bar.
	void SendButton(GtkWidget* bar, GdkEventType type, double along)
	{
		GdkEvent* event = gdk_event_new(type);
		event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(bar)));
		event->button.send_event = TRUE;
		event->button.time = GDK_CURRENT_TIME;
		event->button.button = 1;
		event->button.x = gtk_widget_get_allocated_width(bar) / 2.0;
		event->button.y = along;
		gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(bar))));
		gtk_widget_event(bar, event);
		gdk_event_free(event);
	}

	bool Paused() { return VmCoreThread.GetExecutionMode() == SysExecutionStates::ExecMode_Paused; }
} // namespace

TEST(ProgramLog, HoldingTheScrollThumbPausesTheMachineUntilItIsLetGo)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		RunnableMachine machine;
		ConsoleLog* log = app.GetProgramLog();
		ASSERT_NE(log, nullptr);
		log->Show();
		auto* text = FindControl<ConsoleLogTextCtrl>(log, wxT("text"));
		ASSERT_NE(text, nullptr);
		for (int line = 0; line < 400; ++line)
			text->WriteText(wxString::Format(wxT("line %d\n"), line));
		GtkWidget* bar = static_cast<GtkWidget*>(text->GetVerticalScrollBar());
		ASSERT_NE(bar, nullptr);
		gint start = 0, end = 0;
		ASSERT_TRUE(PumpUntil([&] {
			gtk_range_get_slider_range(GTK_RANGE(bar), &start, &end);
			return gtk_widget_get_mapped(bar) && end > start && (start > 4 || end < gtk_widget_get_allocated_height(bar) - 4);
		})) << "the scroll bar shows a thumb with trough beside it: mapped "
			<< gtk_widget_get_mapped(bar) << ", thumb " << start
			<< "-" << end << " of " << gtk_widget_get_allocated_height(bar) << ", log shown " << log->IsShown();

		VmCoreThread.Resume();
		ASSERT_TRUE(PumpUntil(&RunnableMachine::Runs, 10000));

		// Beside the thumb: the trough pages, the machine runs on.
		const double trough = start > 4 ? start - 2 : end + 2;
		SendButton(bar, GDK_BUTTON_PRESS, trough);
		SendButton(bar, GDK_BUTTON_RELEASE, trough);
		PumpFor(100);
		EXPECT_FALSE(text->IsPausedForReading());
		EXPECT_TRUE(RunnableMachine::Runs());

		gtk_range_get_slider_range(GTK_RANGE(bar), &start, &end);
		SendButton(bar, GDK_BUTTON_PRESS, (start + end) / 2.0);
		EXPECT_TRUE(text->IsPausedForReading());
		EXPECT_TRUE(PumpUntil(&Paused, 10000)) << "held: the machine pauses";
		SendButton(bar, GDK_BUTTON_RELEASE, (start + end) / 2.0);
		EXPECT_FALSE(text->IsPausedForReading());
		EXPECT_TRUE(PumpUntil(&RunnableMachine::Runs, 10000)) << "let go: it runs on";
	}),
		0);
}
