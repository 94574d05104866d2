#pragma once

// A disassembly view on the display over the fake CPU of DisassemblyFixture,
// with the breakpoint store emptied around each test.

#include "gui/debugger/DisassemblyView.h"

#include "support/DebuggerTestSupport.h"
#include "support/DisassemblyFixture.h"

#include "support/gui/WindowFinder.h"

#include "debugger/Breakpoints.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>

namespace KvTest
{
	// A view of 600 x 240 pixels in a shown frame over the fixture's CPU.
	struct DisassemblyViewTest : DisassemblyFixture
	{
		static constexpr int RowHeight = 14; // the default 12-pixel font
		static constexpr int Width = 600;
		static constexpr int Height = 240;

		wxFrame* frame = nullptr;
		DisassemblyView* view = nullptr;

		void SetUp() override
		{
			DisassemblyFixture::SetUp();
			ClearBreakpointStore();
			frame = new wxFrame(nullptr, wxID_ANY, L"disassembly test", wxDefaultPosition, wxSize(640, 300));
			view = new DisassemblyView(frame, cpu);
			view->SetSize(0, 0, Width, Height);
			frame->Show();
			PumpFor(20);
		}
		void TearDown() override
		{
			// A child goes at once; the frame only once the loop is idle, and
			// a view left in it would paint over the test's CPU after its end.
			view->Destroy();
			frame->Destroy();
			PumpFor(10);
			ClearBreakpointStore();
			DisassemblyFixture::TearDown();
		}

		wxImage Draw()
		{
			wxBitmap bitmap(Width, Height, 24);
			{
				wxMemoryDC dc(bitmap);
				view->Render(dc);
			}
			return bitmap.ConvertToImage();
		}
		static wxColour Pixel(const wxImage& image, int x, int y)
		{
			return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
		}
		// Whether any pixel of the rectangle has the colour.
		static bool Contains(const wxImage& image, int x0, int y0, int x1, int y1, const wxColour& colour)
		{
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
					if (Pixel(image, x, y) == colour)
						return true;
			return false;
		}
		void Key(int code, bool control = false)
		{
			wxKeyEvent evt(wxEVT_KEY_DOWN);
			evt.m_keyCode = code;
			evt.m_controlDown = control;
			evt.SetEventObject(view);
			view->GetEventHandler()->ProcessEvent(evt);
		}
	};
} // namespace KvTest
