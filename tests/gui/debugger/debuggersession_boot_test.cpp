// The debugger end to end in the running application, once with the EE on
// its interpreter and once on its recompiler: dbgtarget boots from a disc
// image with its ".sym" beside it; the debugger window, opened from the
// main window's Debug menu while it runs, breaks, steps into and over
// calls, edits memory, stops at a conditional breakpoint and a write check
// and runs to the cursor (kept over a breakpoint change), and jumps to the
// cursor, and stops by a condition and a write check in delay slots. Keys go to the views as the toolkit delivers
// them, dialogs are answered by the modal answerer.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/debugger/BreakpointListView.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/debugger/DisassemblyView.h"
#include "gui/debugger/MemoryView.h"
#include "gui/debugger/RegisterListView.h"
#include "gui/debugger/DisassemblyViewRules.h"
#include "gui/frames/MainMenuIds.h"

#include "cdvd/CdvdSource.h"
#include "debugger/Breakpoints.h"
#include "debugger/DebugInterface.h"
#include "debugger/SymbolMap.h"
#include "ee/R5900.h"
#include "system/SysCpuProviderPack.h"

#include "support/ConsoleCapture.h"
#include "support/DebuggerTestSupport.h"
#include "support/IsoImageBuilder.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include "x86/ee/EeRecRuntime.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	const std::string Roms = std::string(KV_BUILD_DIR) + "/roms/";
	constexpr int StopTimeoutMs = 20000;

	uint32_t Label(const char* name)
	{
		uint32_t address = 0;
		EXPECT_TRUE(symbolMap.GetLabelValue(name, address)) << name;
		return address;
	}

	// The first word in [start, end) that matches; 0 when none does.
	template <typename Match>
	uint32_t FindWord(uint32_t start, uint32_t end, Match match)
	{
		for (uint32_t at = start; at < end; at += 4)
			if (match(at, eeDebug.Read32(at)))
				return at;
		return 0;
	}

	// The call site in main of the function at target (a jal).
	uint32_t CallSite(uint32_t main, uint32_t target)
	{
		return FindWord(main, main + symbolMap.GetFunctionSize(main), [target](uint32_t at, uint32_t word) {
			return (word >> 26) == 3 && (((at + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2)) == target;
		});
	}

	// The inner loop's branch back in main (a bne with a negative offset).
	uint32_t LoopBranch(uint32_t main)
	{
		return FindWord(main, main + symbolMap.GetFunctionSize(main),
			[](uint32_t, uint32_t word) { return (word >> 26) == 5 && (word & 0x8000) != 0; });
	}

	void Click(wxWindow* button)
	{
		ASSERT_NE(button, nullptr);
		wxCommandEvent click(wxEVT_BUTTON, button->GetId());
		click.SetEventObject(button);
		button->GetEventHandler()->ProcessEvent(click);
	}

	void Key(wxWindow* window, int code, bool control = false, wxEventType type = wxEVT_KEY_DOWN)
	{
		wxKeyEvent evt(type);
		evt.m_keyCode = code;
		evt.m_controlDown = control;
		evt.SetEventObject(window);
		window->GetEventHandler()->ProcessEvent(evt);
	}

	// Fills the breakpoint dialog as a user does: the kind, the fields in
	// their order (address, size, condition), and for a check Write only.
	ModalAnswerer::FillFn FillBreakpoint(bool memory, const wxString& address, const wxString& size, const wxString& condition)
	{
		return [=](wxDialog& dialog) {
			auto* radio = dynamic_cast<wxRadioButton*>(FindWindowByNameOrLabel(&dialog, memory ? L"Memory" : L"Execute"));
			ASSERT_NE(radio, nullptr);
			radio->SetValue(true);
			wxCommandEvent changed(wxEVT_RADIOBUTTON, radio->GetId());
			changed.SetEventObject(radio);
			radio->GetEventHandler()->ProcessEvent(changed);
			const std::vector<wxTextCtrl*> fields = TextFields(dialog);
			ASSERT_EQ(fields.size(), 3u);
			fields[0]->SetValue(address);
			if (memory)
			{
				fields[1]->SetValue(size);
				dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, L"Read"))->SetValue(false);
				dynamic_cast<wxCheckBox*>(FindWindowByNameOrLabel(&dialog, L"Write"))->SetValue(true);
			}
			else
				fields[2]->SetValue(condition);
		};
	}

	// The labels of the rows the disassembly shows, as it draws them.
	std::vector<std::string> VisibleLabels(DisassemblyView& view)
	{
		std::vector<std::string> labels;
		uint32_t address = view.Cursor().windowStart;
		for (int row = 0; row < view.Cursor().visibleRows; row++)
		{
			bool isLabel = false;
			const std::string text = GetAddressText(eeDebug, symbolMap, address, true, true, true, &isLabel);
			if (isLabel)
				labels.push_back(text);
			address = view.Lines().NextLineAddress(address, 1);
		}
		return labels;
	}

	bool Contains(const std::vector<std::string>& list, const std::string& item)
	{
		return std::find(list.begin(), list.end(), item) != list.end();
	}

	// One run of the application through the steps, in a scratch
	// settings folder whose machine settings enable the debugger and pick
	// the EE's engine.
	class DebuggerSession
	{
	public:
		explicit DebuggerSession(bool recompiler)
			: m_recompiler(recompiler)
		{
			m_settings.folder.write("KOLVO_vm.ini", std::string("[EmuCore/Debugger]\nEnableDebugger=enabled\n"
																"ShowDebuggerOnStart=disabled\n[EmuCore/CPU/Recompiler]\nEnableEE=") +
					(recompiler ? "enabled" : "disabled") + "\n");
		}

		static bool GuestBuilt()
		{
			return BootableGuestProgramsBuilt() && !TempDir::read(Roms + "dbgtarget.elf").empty() &&
				!TempDir::read(Roms + "dbgtarget.sym").empty();
		}

		int Run()
		{
			TempHome home;
			KolvoAppDriver driver({m_settings.CfgPathArg()});
			driver.Step([this](KolvoApp& app) { Boot(app); })
				.PostMenuCommand(ID_DEBUG_OPEN)
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::BreakShowsThePcWithSymbols, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::StepIntoAndOver, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::TypeIntoMemory, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::ConditionalBreakpoint, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::WriteCheck, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::RunToCursor, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::ABreakpointChangeKeepsRunToCursor, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::JumpToCursorRedrawsThePcRow, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::AConditionInADelaySlot, app); })
				.Step([this](KolvoApp& app) { Guarded(&DebuggerSession::AWriteCheckInADelaySlot, app); })
				// Closing the main window ends the program with the machine paused, as a user may.
				.Step([](KolvoApp&) { ClearBreakpointStore(); })
				.CloseMainWindow();
			return driver.Run(180000);
		}

	private:
		// A step runs only while the ones before it held.
		void Guarded(void (DebuggerSession::*step)(KolvoApp&), KolvoApp& app)
		{
			if (!::testing::Test::HasFatalFailure())
				(this->*step)(app);
		}

		// The disc with dbgtarget and its symbols, booted as "Boot CDVD" does
		// once start-up has loaded the plug-ins; running when it returns.
		void Boot(KolvoApp& app)
		{
			m_frame = dynamic_cast<DebuggerFrame*>(app.GetDebuggerFrame());
			ASSERT_NE(m_frame, nullptr) << "the settings enable the debugger";
			ASSERT_FALSE(m_frame->IsShown());
			ASSERT_EQ(bool(g_AppConfig->EmuSettings.Cpu.Recompiler.EnableEE), m_recompiler);

			IsoImageBuilder builder;
			builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\DBG.ELF;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
			builder.AddFile("DBG.ELF;1", TempDir::read(Roms + "dbgtarget.elf"));
			const std::vector<uint8_t> image = builder.Build();
			const std::string iso = m_settings.folder.write("disc/dbg.iso", std::string(image.begin(), image.end()));
			m_settings.folder.write("disc/dbg.sym", TempDir::read(Roms + "dbgtarget.sym"));
			g_AppConfig->CdvdSource = CDVDsrc_Iso;
			g_AppConfig->CurrentIso = Wx(iso);
			g_AppConfig->EmuSettings.UseFastBoot = true;
			ASSERT_TRUE(PumpUntil([] { return VmPlugins.AreLoaded(); }, 20000)) << "start-up loads the plug-ins";

			ConsoleCapture capture;
			app.SysExecute(CDVDsrc_Iso);
			ASSERT_TRUE(PumpUntil([&] { return capture.saw(L"dbgtarget running"); }, 30000)) << capture.text();
			ASSERT_TRUE(PumpUntil([] { return eeDebug.IsAlive(); }, 10000)) << "a frame is counted";
			EXPECT_EQ(eeCpu, m_recompiler ? &eeRecompilerCpu : &eeInterpreterCpu)
				<< "enabled " << EmuConfig.Cpu.Recompiler.EnableEE << ", available " << IsEeRecompilerAvailable();
		}

		DisassemblyView& Disassembly() { return *m_frame->GetEeTab()->GetDisassemblyView(); }
		BreakpointListView& Breakpoints() { return *m_frame->GetEeTab()->GetBreakpointList(); }
		wxWindow* Button(const wxString& label) { return FindWindowByNameOrLabel(m_frame, label); }

		std::string RunState()
		{
			char pc[16];
			std::snprintf(pc, sizeof(pc), "%08x", eeDebug.GetPc());
			return "button " + m_frame->GetRunButton()->GetLabel().ToStdString() + ", mode " +
				std::to_string(VmCoreThread.GetExecutionMode()) + ", alive " + std::to_string(eeDebug.IsAlive()) + ", pc " + pc;
		}

		// Stopped at pc by a breakpoint or a check, and the window has taken
		// the stop (it clears the hit flag).
		::testing::AssertionResult WaitForStopAt(uint32_t pc)
		{
			const bool stopped = PumpUntil(
				[&] {
					return eeDebug.IsCpuPaused() && eeDebug.GetPc() == pc && !breakpointTriggered &&
						m_frame->GetRunButton()->GetLabel() == L"Run" && Disassembly().Cursor().curAddress == pc;
				},
				StopTimeoutMs);
			if (stopped)
				return ::testing::AssertionSuccess();
			return ::testing::AssertionFailure() << std::hex << "no stop at " << pc << ": pc " << eeDebug.GetPc() << ", paused "
												 << eeDebug.IsCpuPaused() << ", button "
												 << m_frame->GetRunButton()->GetLabel().ToStdString();
		}

		// 1. Opened from the Debug menu while the program runs; Break stops it.
		void BreakShowsThePcWithSymbols(KolvoApp&)
		{
			ASSERT_TRUE(m_frame->IsShown());
			ASSERT_FALSE(eeDebug.IsCpuPaused());
			ASSERT_EQ(m_frame->GetRunButton()->GetLabel(), L"Break") << "the game's start told the window it runs";
			Click(Button(L"Break"));
			ASSERT_TRUE(PumpUntil([&] { return eeDebug.IsCpuPaused() && m_frame->GetRunButton()->GetLabel() == L"Run"; }, StopTimeoutMs));
			const uint32_t pc = eeDebug.GetPc();
			ASSERT_TRUE(WaitForStopAt(pc));
			EXPECT_TRUE(m_frame->GetEeTab()->IsEnabled());

			// The boot ROM reads at its boot address as through kseg0.
			EXPECT_NE(eeDebug.Read32(0xBFC00000), 0xFFFFFFFFu);
			EXPECT_EQ(eeDebug.Read32(0xBFC00000), eeDebug.Read32(0x9FC00000));
			EXPECT_EQ(eeDebug.Disassemble(0xBFC00000), eeDebug.Disassemble(0x9FC00000));

			// Wherever it stopped, the lines carry the symbol file's names;
			// Ctrl+G with a label moves there.
			m_main = Label("main");
			ModalAnswerer answerer;
			answerer.Answer(L"Expression", wxID_OK, [](wxDialog& dialog) { TextFields(dialog).at(0)->SetValue(L"main"); });
			Key(&Disassembly(), 'G', true);
			EXPECT_EQ(Disassembly().Cursor().curAddress, m_main);
			PumpFor(50);
			const std::vector<std::string> labels = VisibleLabels(Disassembly());
			EXPECT_TRUE(Contains(labels, "main:")) << ::testing::PrintToString(labels);
			EXPECT_TRUE(Contains(labels, "dbg_add:")) << ::testing::PrintToString(labels);

			const uint32_t branch = LoopBranch(m_main);
			ASSERT_NE(branch, 0u);
			const uint32_t start = Disassembly().Cursor().windowStart;
			bool loopLine = false;
			const uint32_t loopStart = CallSite(m_main, Label("dbg_add"));
			for (const BranchLine& line : Disassembly().Lines().CollectBranchLines(start, Disassembly().Cursor().WindowEnd() - start))
				loopLine |= std::min(line.first, line.second) == loopStart && std::max(line.first, line.second) == branch;
			EXPECT_TRUE(loopLine) << "the inner loop's arrow";
		}

		// The register list has drawn the state at the current pc.
		::testing::AssertionResult RegistersDrawnAt(uint32_t pc)
		{
			RegisterListView& registers = *m_frame->GetEeTab()->GetRegisterList();
			registers.Refresh();
			if (PumpUntil([&] { return registers.Model().lastPc == pc; }, 5000))
				return ::testing::AssertionSuccess();
			return ::testing::AssertionFailure() << "the register list was not drawn at " << std::hex << pc;
		}

		bool MarkedRed(int gpr)
		{
			RegisterListView& registers = *m_frame->GetEeTab()->GetRegisterList();
			for (const RegisterValueText& word : registers.Model().ValueLayout(gpr, registers.GetClientSize().GetWidth()))
				if (word.changed)
					return true;
			return false;
		}

		// 2. Step Into a call, then Step Over the next one.
		void StepIntoAndOver(KolvoApp&)
		{
			const uint32_t add = Label("dbg_add");
			const uint32_t callAdd = CallSite(m_main, add);
			const uint32_t callCheck = CallSite(m_main, Label("dbg_check"));
			ASSERT_NE(callAdd, 0u);
			ASSERT_NE(callCheck, 0u);

			BreakpointList::AddBreakpoint(callAdd);
			Click(Button(L"Run"));
			ASSERT_TRUE(WaitForStopAt(callAdd));
			BreakpointList::RemoveBreakpoint(callAdd);
			ASSERT_TRUE(RegistersDrawnAt(callAdd));
			const int ra = 31, a0 = 4, s1 = 17;
			const uint32_t argument = eeDebug.GetRegister(0, a0).UL[0];

			Click(Button(L"Step Into"));
			ASSERT_TRUE(WaitForStopAt(add));
			ASSERT_TRUE(RegistersDrawnAt(add));
			EXPECT_TRUE(MarkedRed(ra)) << "the call wrote the return address";
			EXPECT_EQ(eeDebug.GetRegister(0, a0).UL[0] != argument, MarkedRed(a0)) << "the delay slot set the argument";
			EXPECT_FALSE(MarkedRed(s1)) << "the loop's bound stays";
			EXPECT_TRUE(BreakpointList::GetBreakpoints().empty()) << "the step's temporary breakpoint is gone";

			BreakpointList::AddBreakpoint(callCheck);
			Click(Button(L"Run"));
			ASSERT_TRUE(WaitForStopAt(callCheck));
			BreakpointList::RemoveBreakpoint(callCheck);
			ASSERT_TRUE(RegistersDrawnAt(callCheck));
			Click(Button(L"Step Over"));
			ASSERT_TRUE(WaitForStopAt(callCheck + 8));
			ASSERT_TRUE(RegistersDrawnAt(callCheck + 8));
			EXPECT_TRUE(MarkedRed(2)) << "v0 holds the result of the call stepped over";
			EXPECT_FALSE(MarkedRed(s1));
		}

		// 3. Ctrl+G with the counter's label, then two hex digits typed.
		void TypeIntoMemory(KolvoApp&)
		{
			const uint32_t counter = Label("dbg_counter");
			MemoryView& memory = *m_frame->GetEeTab()->GetMemoryView();
			m_frame->GetEeTab()->ShowPage(&memory);
			ModalAnswerer answerer;
			answerer.Answer(L"Expression", wxID_OK, [](wxDialog& dialog) { TextFields(dialog).at(0)->SetValue(L"dbg_counter"); });
			Key(&memory, 'G', true);
			EXPECT_EQ(memory.Cursor().curAddress, counter);
			const uint8_t before = uint8_t(eeDebug.Read8(counter));
			const uint8_t typed = before == 0x5A ? 0xA5 : 0x5A;
			Key(&memory, "0123456789ABCDEF"[typed >> 4], false, wxEVT_CHAR);
			Key(&memory, "0123456789ABCDEF"[typed & 15], false, wxEVT_CHAR);
			EXPECT_EQ(eeDebug.Read8(counter), typed);
			EXPECT_EQ(memory.Cursor().curAddress, counter + 1) << "the cursor moves on after a byte";
		}

		// 4. Ctrl+B: a breakpoint at dbg_add when a0 is 3; then the list's keys.
		void ConditionalBreakpoint(KolvoApp&)
		{
			const uint32_t add = Label("dbg_add");
			{
				ModalAnswerer answerer;
				answerer.Answer(L"Breakpoint", wxID_OK, FillBreakpoint(false, L"dbg_add", L"", L"a0==3"));
				Key(&Disassembly(), 'B', true);
				EXPECT_EQ(answerer.Pending(), 0u);
			}
			ASSERT_EQ(BreakpointList::GetBreakpoints().size(), 1u);
			Click(Button(L"Run"));
			ASSERT_TRUE(WaitForStopAt(add));
			EXPECT_EQ(eeDebug.GetRegister(0, 4).UL[0], 3u);
			EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &Disassembly(); }, 3000)) << "the hit focuses the disassembly";

			BreakpointListView& list = Breakpoints();
			m_frame->GetEeTab()->ShowPage(&list);
			ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 1; }));
			EXPECT_EQ(list.GetItemText(0, BreakpointColumn_Type), L"Execute");
			EXPECT_EQ(list.GetItemText(0, BreakpointColumn_Condition), L"a0==3");
			list.Select(0);

			// Enter: the dialog shows the entry; OK keeps it.
			{
				ModalAnswerer answerer;
				wxString address, condition;
				answerer.Answer(L"Breakpoint", wxID_OK, [&](wxDialog& dialog) {
					address = TextFields(dialog).at(0)->GetValue();
					condition = TextFields(dialog).at(2)->GetValue();
				});
				Key(&list, WXK_RETURN);
				EXPECT_EQ(address, wxString::Format(L"0x%08X", add));
				EXPECT_EQ(condition, L"a0==3");
			}
			ASSERT_EQ(BreakpointList::GetBreakpoints().size(), 1u);
			EXPECT_EQ(BreakpointList::GetBreakpoints()[0].condition.expressionString, std::string("a0==3"));

			// Space: disabled, and Run passes it round after round.
			list.Select(0);
			Key(&list, WXK_SPACE);
			ASSERT_FALSE(BreakpointList::GetBreakpoints().at(0).enabled);
			const uint32_t rounds = eeDebug.Read32(Label("dbg_rounds"));
			Click(Button(L"Run"));
			EXPECT_TRUE(PumpUntil([&] { return eeDebug.Read32(Label("dbg_rounds")) >= rounds + 3; }, StopTimeoutMs));
			EXPECT_FALSE(eeDebug.IsCpuPaused());
			// The resume runs on the executor thread: the button follows it.
			ASSERT_TRUE(PumpUntil([&] { return m_frame->GetRunButton()->GetLabel() == L"Break"; })) << RunState();
			Click(Button(L"Break"));
			ASSERT_TRUE(PumpUntil([&] { return eeDebug.IsCpuPaused() && m_frame->GetRunButton()->GetLabel() == L"Run"; }, StopTimeoutMs));

			// Delete: gone from the store and the list.
			list.Select(0);
			Key(&list, WXK_DELETE);
			EXPECT_TRUE(BreakpointList::GetBreakpoints().empty());
			EXPECT_TRUE(PumpUntil([&] { return list.GetItemCount() == 0; }));
		}

		// 5. A write check on the counter, made in the frame's dialog.
		void WriteCheck(KolvoApp&)
		{
			const uint32_t add = Label("dbg_add");
			{
				ModalAnswerer answerer;
				answerer.Answer(L"Breakpoint", wxID_OK, FillBreakpoint(true, L"dbg_counter", L"4", L""));
				Click(Button(L"Breakpoint"));
				EXPECT_EQ(answerer.Pending(), 0u);
			}
			ASSERT_EQ(BreakpointList::GetMemChecks().size(), 1u);
			const MemoryCheck check = BreakpointList::GetMemChecks()[0];
			EXPECT_EQ(check.start, Label("dbg_counter"));
			EXPECT_EQ(check.end, Label("dbg_counter") + 4);
			EXPECT_EQ(check.cond, MEMCHECK_WRITE);

			// The only store to the counter is in dbg_add.
			const uint32_t store = FindWord(add, add + symbolMap.GetFunctionSize(add), [](uint32_t, uint32_t word) { return (word >> 26) == 0x2B; });
			ASSERT_NE(store, 0u);
			Click(Button(L"Run"));
			ASSERT_TRUE(WaitForStopAt(store));

			BreakpointListView& list = Breakpoints();
			m_frame->GetEeTab()->ShowPage(&list);
			ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 1; }));
			EXPECT_EQ(list.GetItemText(0, BreakpointColumn_Type), L"Write");
			EXPECT_EQ(list.GetItemText(0, BreakpointColumn_Hits), L"1");
			BreakpointList::RemoveMemCheck(check.start, check.end);
		}

		// 6. Run to Cursor on the line after the inner loop.
		void RunToCursor(KolvoApp&)
		{
			const uint32_t after = LoopBranch(m_main) + 8;
			Disassembly().GotoAddress(after);
			ASSERT_EQ(Disassembly().Cursor().curAddress, after);
			wxMenu& menu = Disassembly().Menu();
			const int id = menu.FindItem(L"Run to Cursor");
			ASSERT_NE(id, wxNOT_FOUND);
			wxCommandEvent choose(wxEVT_MENU, id);
			choose.SetEventObject(&menu);
			menu.ProcessEvent(choose);
			ASSERT_TRUE(WaitForStopAt(after));
			EXPECT_TRUE(BreakpointList::GetBreakpoints().empty()) << "no temporary breakpoint is left";
		}

		void ChooseFromMenu(const wxString& label)
		{
			wxMenu& menu = Disassembly().Menu();
			const int id = menu.FindItem(label);
			ASSERT_NE(id, wxNOT_FOUND) << label.ToStdString();
			wxCommandEvent choose(wxEVT_MENU, id);
			choose.SetEventObject(&menu);
			menu.ProcessEvent(choose);
		}

		// 7. A breakpoint toggled with Ctrl+D while the machine runs to the
		// cursor pauses it only to flush its code: the run goes on, the
		// temporary breakpoint stays and the cursor stays where the user is.
		void ABreakpointChangeKeepsRunToCursor(KolvoApp&)
		{
			// Words past the program, never run: the run to them lasts.
			const uint32_t target = 0x001F0000, elsewhere = 0x001F0040;
			Disassembly().GotoAddress(target);
			ChooseFromMenu(L"Run to Cursor");
			ASSERT_TRUE(PumpUntil([&] { return m_frame->GetRunButton()->GetLabel() == L"Break"; })) << RunState();
			Disassembly().GotoAddress(elsewhere);
			Key(&Disassembly(), 'D', true);
			PumpFor(500);
			const std::vector<ExecBreakpoint> breakpoints = BreakpointList::GetBreakpoints();
			ASSERT_EQ(breakpoints.size(), 2u);
			EXPECT_TRUE(breakpoints[0].temporary && breakpoints[0].address == target) << "Run to Cursor's breakpoint is kept";
			EXPECT_TRUE(!breakpoints[1].temporary && breakpoints[1].address == elsewhere);
			EXPECT_FALSE(eeDebug.IsCpuPaused());
			EXPECT_EQ(m_frame->GetRunButton()->GetLabel(), L"Break") << "no stop was shown";
			EXPECT_EQ(Disassembly().Cursor().curAddress, elsewhere) << "the cursor stays";

			// A stop in the debugger ends the temporary breakpoint. The change's
			// flush resumes the machine on the executor thread: Break follows that.
			BreakpointList::RemoveBreakpoint(elsewhere);
			ASSERT_TRUE(PumpUntil([&] { return !eeDebug.IsCpuPaused(); })) << RunState();
			Click(Button(L"Break"));
			ASSERT_TRUE(PumpUntil([&] { return eeDebug.IsCpuPaused() && m_frame->GetRunButton()->GetLabel() == L"Run"; }, StopTimeoutMs));
			EXPECT_TRUE(BreakpointList::GetBreakpoints().empty());
		}

		// 8. Jump to Cursor moves the pc: the register list's pc row is redrawn with it.
		void JumpToCursorRedrawsThePcRow(KolvoApp&)
		{
			RegisterListView& registers = *m_frame->GetEeTab()->GetRegisterList();
			ASSERT_TRUE(RegistersDrawnAt(eeDebug.GetPc()));
			// To the end of the inner loop, whose call and delay slot ("move s0,
			// zero") start a new round: from wherever Break stopped, the loop's
			// counter then stays within its bound.
			const uint32_t after = LoopBranch(m_main) + 8;
			const uint32_t to = eeDebug.GetPc() == after ? after + 4 : after;
			Disassembly().GotoAddress(to);
			ChooseFromMenu(L"Jump to Cursor");
			EXPECT_EQ(eeDebug.GetPc(), to);
			EXPECT_TRUE(PumpUntil([&] { return registers.Model().lastPc == to; }, 5000)) << "the pc row still shows the old pc";
		}

		// 9. A breakpoint made in the dialog on the load in the delay slot of
		// dbg_add's return is judged by its own condition.
		void AConditionInADelaySlot(KolvoApp&)
		{
			const uint32_t add = Label("dbg_add");
			const uint32_t ret = FindWord(add, add + symbolMap.GetFunctionSize(add), [](uint32_t, uint32_t word) { return word == 0x03E00008; });
			ASSERT_NE(ret, 0u) << "jr ra";
			const wxString slot = wxString::Format(L"0x%08X", ret + 4);
			{
				ModalAnswerer answerer;
				answerer.Answer(L"Breakpoint", wxID_OK, FillBreakpoint(false, slot, L"", L"a0==99"));
				Click(Button(L"Breakpoint"));
			}
			ASSERT_EQ(BreakpointList::GetBreakpoints().size(), 1u);
			ASSERT_TRUE(PumpUntil([&] { return eeDebug.IsCpuPaused() && m_frame->GetRunButton()->GetLabel() == L"Run"; }))
				<< "stopped before the run: " << RunState();
			const uint32_t rounds = eeDebug.Read32(Label("dbg_rounds"));
			Click(Button(L"Run"));
			ASSERT_TRUE(PumpUntil([&] { return m_frame->GetRunButton()->GetLabel() == L"Break"; })) << RunState();
			EXPECT_TRUE(PumpUntil([&] { return eeDebug.Read32(Label("dbg_rounds")) >= rounds + 3; }, StopTimeoutMs))
				<< "a0 is never 99; " << RunState() << std::hex << ", pc " << eeDebug.GetPc();
			EXPECT_FALSE(eeDebug.IsCpuPaused());
			Click(Button(L"Break"));
			ASSERT_TRUE(PumpUntil([&] { return eeDebug.IsCpuPaused() && m_frame->GetRunButton()->GetLabel() == L"Run"; }, StopTimeoutMs));

			BreakpointList::RemoveBreakpoint(ret + 4);
			{
				ModalAnswerer answerer;
				answerer.Answer(L"Breakpoint", wxID_OK, FillBreakpoint(false, slot, L"", L"a0==3"));
				Click(Button(L"Breakpoint"));
			}
			Click(Button(L"Run"));
			ASSERT_TRUE(WaitForStopAt(ret)) << "a stop in a slot shows at its branch";
			EXPECT_EQ(eeDebug.GetRegister(0, 4).UL[0], 3u);
			BreakpointList::RemoveBreakpoint(ret + 4);
		}

		// 10. A write check on the store in the slot of the inner loop's branch
		// (taken five times a round, not taken once): one stop and one hit per
		// store, at the branch.
		void AWriteCheckInADelaySlot(KolvoApp&)
		{
			const uint32_t branch = LoopBranch(m_main);
			ASSERT_EQ(eeDebug.Read32(branch + 4) >> 26, 0x2Bu) << "sw in the slot";
			{
				ModalAnswerer answerer;
				answerer.Answer(L"Breakpoint", wxID_OK, FillBreakpoint(true, L"dbg_last", L"4", L""));
				Click(Button(L"Breakpoint"));
			}
			ASSERT_EQ(BreakpointList::GetMemChecks().size(), 1u);
			BreakpointListView& list = Breakpoints();
			m_frame->GetEeTab()->ShowPage(&list);
			for (int store = 1; store <= 8; store++)
			{
				Click(Button(L"Run"));
				ASSERT_TRUE(WaitForStopAt(branch)) << "store " << store;
				ASSERT_TRUE(PumpUntil([&] { return list.GetItemText(0, BreakpointColumn_Hits) == wxString::Format(L"%d", store); }))
					<< "store " << store << ": " << list.GetItemText(0, BreakpointColumn_Hits).ToStdString();
			}
			const MemoryCheck check = BreakpointList::GetMemChecks()[0];
			EXPECT_EQ(check.hits, 8u);
			BreakpointList::RemoveMemCheck(check.start, check.end);
		}

		ScratchSettings m_settings;
		const bool m_recompiler;
		DebuggerFrame* m_frame = nullptr;
		uint32_t m_main = 0;
	};

	void RunSession(bool recompiler)
	{
		if (!DebuggerSession::GuestBuilt())
			GTEST_SKIP() << "osdboot.rom or dbgtarget is not built";
		ClearBreakpointStore();
		DebuggerSession session(recompiler);
		EXPECT_EQ(session.Run(), 0);
	}
} // namespace

TEST(DebuggerSession, TheSixStepsOnTheInterpreter) { RunSession(false); }

TEST(DebuggerSession, TheSixStepsOnTheRecompiler) { RunSession(true); }
