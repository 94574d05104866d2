// The disassembly view's context menu on the display: its items, the
// commands that reach the debugger frame, the clipboard, the file written
// through the chooser seam, following branches and the function dialogs.
#include "DisassemblyViewFixture.h"
#include "MessageCatcher.h"

#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/DisassemblyCommands.h"
#include "gui/toolkit/FileChooser.h"

#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

using namespace KvTest;

namespace
{
	// Holds what a test needs from one command event. The handler copies the values out, since the
	// event object must not be used once its handler has returned.
	struct Posted
	{
		wxEventType type;
		// GetInt() is signed, so tests cast this back to uint32_t before comparing it with an
		// address.
		int value;
		wxString text;
	};

	struct DisassemblyViewCommandsTest : DisassemblyViewTest
	{
		// Filled in order of delivery by the handlers bound in SetUp. A test clears it between
		// steps when it wants to count from zero again.
		std::vector<Posted> posted;

		void SetUp() override
		{
			// The base set-up comes first because the Bind calls below go through frame.
			DisassemblyViewTest::SetUp();
			// One recorder serves four event types. It does not call Skip(), so a recorded event
			// goes to no further handler.
			for (const wxEventTypeTag<wxCommandEvent>* type : {&DebugEvent_GotoInMemory, &DebugEvent_RunToPosition,
					 &DebugEvent_SymbolsChanged, &DebugEvent_SetStatusText})
				frame->Bind(*type, [this](wxCommandEvent& evt) {
					posted.push_back({evt.GetEventType(), evt.GetInt(), evt.GetString()});
				});
		}
		void TearDown() override
		{
			// Tests install choosers that capture their own locals by reference. Those are gone by
			// now, so an empty function takes their place, even after a failed ASSERT has left the
			// test early.
			SetFileChooser(FileChooserFn());
			DisassemblyViewTest::TearDown();
		}

		// Hands the event straight to the menu without opening it. That also reaches commands
		// whose item is disabled or not in the menu. Handlers run before this returns, but events
		// they post are seen only through Events().
		void Command(int id)
		{
			wxCommandEvent evt(wxEVT_MENU, id);
			view->Menu().ProcessEvent(evt);
		}
		// The events posted so far of one type (the status texts too).
		std::vector<Posted> Events(wxEventType type)
		{
			// Delivered now: a short pump may end before the loop's idle
			// time on a busy machine.
			wxTheApp->ProcessPendingEvents();
			std::vector<Posted> found;
			for (const Posted& p : posted)
				if (p.type == type)
					found.push_back(p);
			return found;
		}
		// The first call places the cursor, the second extends the selection to the line at last,
		// which is included. Select(Base, Base + 8) therefore covers three instructions, 12 bytes.
		void Select(uint32_t start, uint32_t last)
		{
			view->SetCurAddress(start, false);
			view->SetCurAddress(last, true);
		}
		// Binary mode keeps the \r\n pairs comparable byte by byte. A file that cannot be opened
		// reads as an empty string.
		static std::string ReadFile(const std::string& path)
		{
			std::ifstream in(path, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}
	};

	// Keeps the toolkit's log lines while it lives.
	class LogCatcher : public wxLog
	{
	public:
		// SetActiveTarget returns the target it replaces. The destructor puts that one back, so
		// the toolkit never logs to a catcher that has left its scope.
		LogCatcher() { m_previous = wxLog::SetActiveTarget(this); }
		~LogCatcher() override { wxLog::SetActiveTarget(m_previous); }
		std::vector<wxString> lines;

	protected:
		// The text can arrive with a time stamp or level prefix in front, so look for a part of a
		// line instead of comparing whole lines.
		void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { lines.push_back(text); }

	private:
		wxLog* m_previous;
	};
} // namespace

TEST_F(DisassemblyViewCommandsTest, MenuItemsInOrderWithAssembleOpcodeDisabled)
{
	// The ids are written as numbers, so changing a command's value fails here even if the menu
	// code follows along. The order is that of the menu, not of the ids: 14 stands before 12 and
	// 13.
	struct Item
	{
		int id; // 0: a separator
		const char* text;
	} expected[] = {{1, "Copy Address"}, {2, "Copy Instruction (Hex)"}, {3, "Copy Instruction (Disasm)"},
		{4, "Disassemble to File"}, {0, ""}, {5, "Assemble Opcode"}, {0, ""}, {6, "Run to Cursor"},
		{7, "Jump to Cursor"}, {8, "Toggle Breakpoint"}, {9, "Follow Branch"}, {0, ""}, {10, "Go to in Memory View"},
		{0, ""}, {14, "Add Function Here"}, {12, "Rename Function"}, {13, "Remove Function"}};
	const wxMenuItemList& items = view->Menu().GetMenuItems();
	// Must be an ASSERT: with more items than entries, the loop below would index past the end of
	// expected.
	ASSERT_EQ(items.size(), std::size(expected));
	size_t i = 0;
	for (const wxMenuItem* item : items)
	{
		const Item& e = expected[i++];
		SCOPED_TRACE(e.text);
		// A separator has neither a label nor a command id to compare, so it is checked by kind
		// alone.
		if (e.id == 0)
		{
			EXPECT_TRUE(item->IsSeparator());
			continue;
		}
		EXPECT_EQ(item->GetId(), e.id);
		EXPECT_EQ(item->GetItemLabelText(), wxString(e.text));
		EXPECT_EQ(item->IsEnabled(), e.id != DisasmMenu_AssembleOpcode);
		EXPECT_FALSE(item->IsCheckable());
		EXPECT_EQ(item->GetHelp(), wxString());
	}
}

TEST_F(DisassemblyViewCommandsTest, UnimplementedCommandsShowTheBox)
{
	MessageCatcher messages;
	// The first id belongs to a disabled item and 11 to no item of the menu; both are handled
	// because Command() skips the menu's own checks.
	for (int id : {int(DisasmMenu_AssembleOpcode), int(DisasmMenu_ToggleBreakpoint), 11})
		Command(id);
	ASSERT_EQ(messages.messages.size(), 3u);
	for (const MessageCatcher::Message& m : messages.messages)
	{
		EXPECT_EQ(m.title, L"Unimplemented.");
		EXPECT_EQ(m.text, L"Unimplemented.");
		// A bit test, so other style flags may be set beside the icon.
		EXPECT_TRUE(m.style & wxICON_INFORMATION);
	}
	EXPECT_TRUE(BreakpointList::GetBreakpoints().empty()); // the menu's toggle does nothing else
}

TEST_F(DisassemblyViewCommandsTest, RunJumpAndMemoryCommandsAtTheCursor)
{
	// Starts as a running CPU and follows the calls made to it, so IsCpuPaused() answers correctly
	// between a pause and its resume.
	struct CountingRunControl : CpuRunControl
	{
		bool paused = false;
		int pauses = 0, resumes = 0;
		bool IsCpuPaused() override { return paused; }
		void PauseCpu() override { pauses++, paused = true; }
		void ResumeCpu() override { resumes++, paused = false; }
	} run;
	view->SetRunControl(run);
	view->SetCurAddress(Base + 0x24, false);

	Command(DisasmMenu_RunToCursor);
	Command(DisasmMenu_GotoInMemory);
	// Both commands leave the work to the frame: each is expected to post one event carrying the
	// cursor address.
	const std::vector<Posted> runs = Events(DebugEvent_RunToPosition);
	ASSERT_EQ(runs.size(), 1u);
	EXPECT_EQ(uint32_t(runs[0].value), Base + 0x24);
	const std::vector<Posted> memory = Events(DebugEvent_GotoInMemory);
	ASSERT_EQ(memory.size(), 1u);
	EXPECT_EQ(uint32_t(memory[0].value), Base + 0x24);

	// The jump changes the pc itself. As the CPU was running, one pause and one matching resume
	// are expected around the change.
	Command(DisasmMenu_JumpToCursor);
	EXPECT_EQ(cpu.GetPc(), Base + 0x24);
	EXPECT_EQ(run.pauses, 1);
	EXPECT_EQ(run.resumes, 1);
}

TEST_F(DisassemblyViewCommandsTest, FollowBranchAndBack)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	// With 4 bytes to an instruction, the branch is at Base + 8 and goes to Base + 8 + 0x18 = Base
	// + 0x20. The load is at Base + 0x10.
	ASSERT_EQ(Assemble("nop\n nop\n b .+0x18\n nop\n lw $t0, 0x10($a0)\n nop"), 6u);
	// Register 4 is $a0, so the load reads from Base + 0x100 + 0x10 = Base + 0x110, the first
	// address expected below.
	cpu.SetRegister32(4, Base + 0x100);
	symbolMap.AddData(Base + 0x40, 8, DATATYPE_WORD);
	symbolMap.SortSymbols();
	// A view whose lines know the data block.
	view->Destroy();
	// The new view has the same frame as parent, where the recording handlers are bound.
	view = new DisassemblyView(frame, cpu);
	view->SetSize(0, 0, Width, Height);

	// A branch: remembered and followed (the Right key); Left comes back.
	view->SetCurAddress(Base + 8, false);
	Key(WXK_RIGHT);
	EXPECT_EQ(view->Cursor().curAddress, Base + 0x20);
	EXPECT_EQ(view->Cursor().jumpStack, std::vector<uint32_t>{Base + 8});
	Key(WXK_LEFT);
	EXPECT_EQ(view->Cursor().curAddress, Base + 8);
	EXPECT_TRUE(view->Cursor().jumpStack.empty());

	// A load shows its data in the memory view; so does a data line, at itself.
	view->SetCurAddress(Base + 0x10, false);
	Command(DisasmMenu_FollowBranch);
	view->SetCurAddress(Base + 0x44, false);
	// Read back from the cursor, because the line that holds Base + 0x44 may start at a lower
	// address.
	const uint32_t dataLine = view->Cursor().curAddress;
	Command(DisasmMenu_FollowBranch);
	// Nothing to follow on a plain instruction.
	view->SetCurAddress(Base + 0x14, false);
	Command(DisasmMenu_FollowBranch);
	const std::vector<Posted> memory = Events(DebugEvent_GotoInMemory);
	// Three commands but two events: the plain instruction posts none. The order is that of the
	// commands, the load first.
	ASSERT_EQ(memory.size(), 2u);
	EXPECT_EQ(uint32_t(memory[0].value), Base + 0x110);
	EXPECT_EQ(uint32_t(memory[1].value), dataLine);
	// The cursor is still where the test put it, and the load and data line left no entry to come
	// back to.
	EXPECT_EQ(view->Cursor().curAddress, Base + 0x14);
	EXPECT_TRUE(view->Cursor().jumpStack.empty());
}

TEST_F(DisassemblyViewCommandsTest, DisassembleToFileThroughTheChooser)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	// The beq stands at Base + 4, so its target is Base + 4 + 0xC = 0x00100010, which the listing
	// names pos_00100010.
	ASSERT_EQ(Assemble("nop\n beq $a0, $a1, .+0xC\n nop\n nop"), 4u);
	TempDir dir;
	const std::string path = dir / "code.txt";
	std::vector<FileChooserRequest> requests;
	// Records each request, so the test can check what was asked for as well as that it was asked
	// once.
	SetFileChooser([&](const FileChooserRequest& request) {
		requests.push_back(request);
		return wxString::FromUTF8(path);
	});

	Select(Base, Base + 8);
	Command(DisasmMenu_DisassembleToFile);
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].kind, FileChooserKind::SaveFile);
	EXPECT_EQ(requests[0].wildcard, L"*.*");
	EXPECT_EQ(requests[0].message, L"");
	EXPECT_EQ(requests[0].defaultFile, L"");
	// Each line is a tab, the opcode, a tab, the parameters and \r\n; the second tab stays when
	// there are no parameters, as for nop. The fourth instruction is outside the selection.
	const std::string expected = "\tnop\t\r\n\tbeq\ta0,a1,pos_00100010\r\n\tnop\t\r\n";
	EXPECT_EQ(ReadFile(path), expected);
	// The second argument is a length in bytes: three instructions of 4.
	EXPECT_EQ(view->DisassembleRange(Base, 12), expected);
	struct stat info = {};
	ASSERT_EQ(stat(path.c_str(), &info), 0);
	// The mask drops the file type bits. What remains must be read and write for the owner and
	// nothing for others.
	EXPECT_EQ(info.st_mode & 0777, 0600u);

	// An existing file: No keeps it as it was, Yes replaces it.
	Select(Base, Base);
	{
		// Each answerer lives for one command only, so the No given here cannot serve the next
		// question.
		ModalAnswerer answerer;
		answerer.Answer(L"Confirm", wxID_NO);
		Command(DisasmMenu_DisassembleToFile);
	}
	EXPECT_EQ(ReadFile(path), expected);
	{
		ModalAnswerer answerer;
		answerer.Answer(L"Confirm", wxID_YES);
		Command(DisasmMenu_DisassembleToFile);
	}
	// The new text is shorter than the old, so this also shows that nothing of the old file is
	// left behind it.
	EXPECT_EQ(ReadFile(path), "\tnop\t\r\n");

	// A cancelled chooser writes nothing.
	SetFileChooser([](const FileChooserRequest&) { return wxString(); });
	Command(DisasmMenu_DisassembleToFile);
	EXPECT_EQ(ReadFile(path), "\tnop\t\r\n");
}

TEST_F(DisassemblyViewCommandsTest, AFileThatCannotBeCreatedIsLogged)
{
	TempDir dir;
	// The directory "missing" is never created, so opening the file for writing has to fail.
	const std::string path = dir / "missing/code.txt";
	SetFileChooser([&](const FileChooserRequest&) { return wxString::FromUTF8(path); });
	LogCatcher log;
	Command(DisasmMenu_DisassembleToFile);
	// Pushes out lines the toolkit may still hold back before they are searched.
	wxLog::FlushActive();
	bool found = false;
	for (const wxString& line : log.lines)
		found |= line.Contains(wxString::Format(L"can't open file '%s'", wxString::FromUTF8(path)));
	EXPECT_TRUE(found);
	EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DisassemblyViewCommandsTest, CopiesWhenAClipboardIsThere)
{
	// Stored as a raw instruction word, so this test runs without the assembler.
	cpu.Store32(Base, 0x24080001);
	cpu.Store32(Base + 4, 0x00000000);
	if (!wxTheClipboard->Open())
		GTEST_SKIP() << "no clipboard on this display";
	// Closed again at once, because the commands and the reader below open the clipboard
	// themselves.
	wxTheClipboard->Close();
	// Returns a marker text on failure, so the caller can tell a clipboard that cannot be read
	// from wrong contents.
	const auto clipboard = [] {
		wxTextDataObject data;
		if (!wxTheClipboard->Open())
			return wxString(L"(not open)");
		const bool got = wxTheClipboard->GetData(data);
		wxTheClipboard->Close();
		return got ? data.GetText() : wxString(L"(unreadable)");
	};

	view->SetCurAddress(Base, false);
	Command(DisasmMenu_CopyInstructionHex);
	const wxString hex = clipboard();
	if (hex == L"(unreadable)")
		GTEST_SKIP() << "the clipboard cannot be read back on this display";
	EXPECT_EQ(hex, L"24080001");
	Select(Base, Base + 4);
	Command(DisasmMenu_CopyInstructionHex);
	// Hex values have \r\n between them and none at the end, while the disassembly below ends
	// every line with it.
	EXPECT_EQ(clipboard(), L"24080001\r\n00000000");
	Command(DisasmMenu_CopyInstructionDisasm);
	EXPECT_EQ(clipboard(), L"\taddiu\tt0,zero,0x0001\r\n\tnop\t\r\n");
	Command(DisasmMenu_CopyAddress);
	// After Select(Base, Base + 4) the cursor is on the last line, and its address is the one
	// copied.
	EXPECT_EQ(clipboard(), L"00100004");
}

TEST_F(DisassemblyViewCommandsTest, RenameFunction)
{
	// No function at the cursor: the error box, no question.
	{
		MessageCatcher messages;
		Command(DisasmMenu_RenameFunction);
		ASSERT_EQ(messages.messages.size(), 1u);
		EXPECT_EQ(messages.messages[0].title, L"Error");
		EXPECT_EQ(messages.messages[0].text, L"No symbol selected");
	}

	symbolMap.AddFunction("z_un_00100000", Base, 0x20, 0);
	symbolMap.SortSymbols();
	// Base + 8 is inside the function, not at its start: the command has to find the function
	// around the cursor.
	view->SetCurAddress(Base + 8, false);
	// Builds the callback that fills in the dialog. The text is captured by value because the
	// parameter may be a temporary, gone before the dialog opens; shown must point to a string
	// that outlives the dialog.
	const auto answer = [](const wxString& text, wxString* shown) {
		return [text, shown](wxDialog& dialog) {
			for (wxWindow* child : dialog.GetChildren())
				if (auto* field = dynamic_cast<wxTextCtrl*>(child))
				{
					*shown = field->GetValue();
					field->SetValue(text);
				}
		};
	};
	wxString shown;
	{
		// An empty answer changes nothing.
		ModalAnswerer answerer;
		answerer.Answer(L"New function name", wxID_OK, answer(L"", &shown));
		Command(DisasmMenu_RenameFunction);
	}
	EXPECT_EQ(shown, L"z_un_00100000");
	EXPECT_EQ(symbolMap.GetLabelText(Base), "z_un_00100000");
	EXPECT_TRUE(Events(DebugEvent_SymbolsChanged).empty());
	{
		ModalAnswerer answerer;
		answerer.Answer(L"New function name", wxID_OK, answer(L"main", &shown));
		Command(DisasmMenu_RenameFunction);
	}
	EXPECT_EQ(symbolMap.GetLabelText(Base), "main");
	// posted was not cleared, so this counts both renames: none from the empty answer, one from
	// this.
	EXPECT_EQ(Events(DebugEvent_SymbolsChanged).size(), 1u);
}

TEST_F(DisassemblyViewCommandsTest, FunctionCommandsTellTheFrame)
{
	symbolMap.AddFunction("outer", Base, 0x40, 0);
	symbolMap.SortSymbols();
	view->SetCurAddress(Base + 0x10, false);
	Command(DisasmMenu_AddFunction);
	// The new function at Base + 0x10 cuts "outer" from 0x40 bytes down to the 0x10 before it.
	EXPECT_EQ(symbolMap.GetFunctionSize(Base), 0x10u);
	EXPECT_EQ(Events(DebugEvent_SymbolsChanged).size(), 1u);

	// Again on the new function's first line: the warning only.
	posted.clear();
	Command(DisasmMenu_AddFunction);
	EXPECT_TRUE(Events(DebugEvent_SymbolsChanged).empty());
	const std::vector<Posted> status = Events(DebugEvent_SetStatusText);
	// Guards the back() call below, which needs at least one entry. Only the latest text counts,
	// as other actions may set the status too.
	ASSERT_FALSE(status.empty());
	EXPECT_EQ(status.back().text, L"WARNING: There's already a function entry point at this adress");

	posted.clear();
	Command(DisasmMenu_RemoveFunction);
	// The removed function's 0x30 bytes go back to the one before it: 0x10 + 0x30 = 0x40.
	EXPECT_EQ(symbolMap.GetFunctionSize(Base), 0x40u);
	EXPECT_EQ(Events(DebugEvent_SymbolsChanged).size(), 1u);

	posted.clear();
	// "outer" ends at Base + 0x40, so no function covers this address.
	view->SetCurAddress(Base + 0x80, false);
	Command(DisasmMenu_RemoveFunction);
	EXPECT_TRUE(Events(DebugEvent_SymbolsChanged).empty());
	ASSERT_FALSE(Events(DebugEvent_SetStatusText).empty());
	EXPECT_EQ(Events(DebugEvent_SetStatusText).back().text, L"WARNING: unable to find function symbol here");
}
