/*
 * Decides whether the screen saver is to be held off and resets its idle time through Xlib, doing
 * nothing where the default GDK display is missing or not X11.
 */
#include "gui/frames/GSPanelScreenSaver.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace
{
	void ResetXScreenSaver()
	{
		GdkDisplay* display = gdk_display_get_default();
		if (display != nullptr && GDK_IS_X11_DISPLAY(display))
			XResetScreenSaver(GDK_DISPLAY_XDISPLAY(display));
	}
} // namespace

void (*GsResetScreenSaverHook)() = &ResetXScreenSaver;

bool GsScreenSaverGuardHolds(bool panelHasFocus, bool disableScreenSaver, bool machineRunning)
{
	return panelHasFocus && disableScreenSaver && machineRunning;
}
