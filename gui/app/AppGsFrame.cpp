// The GS window belongs to the application: created when the GS plug-in
// first opens, found again by its id.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/GSFrame.h"
#include "gui/frames/GSPanel.h"

#include "pluginhost/Plugins.h"

namespace
{
	bool s_openGsFrameResult = false;
	void OpenGsFrameAndKeepResult() { s_openGsFrameResult = wxGetApp().OpenGsFrame(); }
} // namespace

GSFrame* KolvoApp::GetGsFrame() const
{
	return m_id_GsFrame == wxID_NONE ? nullptr : dynamic_cast<GSFrame*>(wxWindow::FindWindowById(m_id_GsFrame));
}

bool KolvoApp::OpenGsFrame()
{
	if (TryRunOnGuiThreadAndWait(&OpenGsFrameAndKeepResult))
		return s_openGsFrameResult;

	GSWindowOptions& options = g_AppConfig->GSWindow;
	GSFrame* frame = GetGsFrame();
	if (frame != nullptr)
	{
		// Two size changes make the frame and its panel lay themselves out again.
		const wxSize size = frame->GetClientSize();
		frame->SetClientSize(size.GetWidth() - 1, size.GetHeight() - 1);
		frame->SetClientSize(size);
	}
	else
	{
		frame = new GSFrame(GetMainFrame(), GetAppDisplayName());
		m_id_GsFrame = frame->GetId();
		switch (Overrides.gsWindowMode)
		{
			case 1: options.IsFullscreen = false; break;
			case 2: options.IsFullscreen = true; break;
			default: options.IsFullscreen = options.DefaultToFullscreen; break;
		}
	}

	GSPanel* panel = frame->FindPanel();
	AppDisplayHandle = panel != nullptr ? panel->GetNativeHandle() : 0;
	return frame->ShowFullScreen(options.IsFullscreen);
}
