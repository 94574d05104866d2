// The disassembly view's context menu and its commands: copying, writing
// the selection's disassembly to a file, following branches, running and
// jumping to the cursor, and editing the symbol map's functions.
#include "gui/debugger/DisassemblyView.h"

#include "gui/debugger/DebugEvents.h"
#include "gui/debugger/DisassemblyCommands.h"
#include "gui/toolkit/FileChooser.h"

#include "debugger/DebugInterface.h"
#include "debugger/SymbolMap.h"

#include <wx/file.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace
{
	// Disassembly and labels are 8-bit text: UTF-8 where it is, the bytes as they are otherwise.
	wxString ToWide(const std::string& text)
	{
		return wxString(text.c_str(), wxConvWhateverWorks);
	}
} // namespace

void DisassemblyView::BuildMenu()
{
	static const struct
	{
		int id; // 0: a separator
		const wchar_t* text;
	} items[] = {
		{DisasmMenu_CopyAddress, L"Copy Address"},
		{DisasmMenu_CopyInstructionHex, L"Copy Instruction (Hex)"},
		{DisasmMenu_CopyInstructionDisasm, L"Copy Instruction (Disasm)"},
		{DisasmMenu_DisassembleToFile, L"Disassemble to File"},
		{0, nullptr},
		{DisasmMenu_AssembleOpcode, L"Assemble Opcode"},
		{0, nullptr},
		{DisasmMenu_RunToCursor, L"Run to Cursor"},
		{DisasmMenu_JumpToCursor, L"Jump to Cursor"},
		{DisasmMenu_ToggleBreakpoint, L"Toggle Breakpoint"},
		{DisasmMenu_FollowBranch, L"Follow Branch"},
		{0, nullptr},
		{DisasmMenu_GotoInMemory, L"Go to in Memory View"},
		{0, nullptr},
		{DisasmMenu_AddFunction, L"Add Function Here"},
		{DisasmMenu_RenameFunction, L"Rename Function"},
		{DisasmMenu_RemoveFunction, L"Remove Function"},
	};
	for (const auto& item : items)
	{
		if (item.id == 0)
			m_menu.AppendSeparator();
		else
			m_menu.Append(item.id, item.text);
	}
	// There is no assembler behind it.
	m_menu.Enable(DisasmMenu_AssembleOpcode, false);
	m_menu.Bind(wxEVT_MENU, &DisassemblyView::OnPopupMenu, this);
}

void DisassemblyView::OnPopupMenu(wxCommandEvent& evt)
{
	const uint32_t curAddress = m_cursor.curAddress;
	switch (evt.GetId())
	{
		case DisasmMenu_CopyAddress: CopyTextToClipboard(wxString::Format(L"%08X", curAddress)); break;
		case DisasmMenu_CopyInstructionHex:
			CopyInstructions(m_cursor.selectRangeStart, m_cursor.selectRangeEnd, false);
			break;
		case DisasmMenu_CopyInstructionDisasm:
			CopyInstructions(m_cursor.selectRangeStart, m_cursor.selectRangeEnd, true);
			break;
		case DisasmMenu_DisassembleToFile: DisassembleToFile(); break;
		case DisasmMenu_RunToCursor: PostEvent(DebugEvent_RunToPosition, static_cast<int>(curAddress)); break;
		case DisasmMenu_JumpToCursor:
			JumpToCursor(m_cpu, *m_run, curAddress);
			Redraw();
			// The register list's pc row shows the new pc too.
			PostEvent(DebugEvent_Update, 0);
			break;
		case DisasmMenu_FollowBranch: FollowBranch(); break;
		case DisasmMenu_GotoInMemory: PostEvent(DebugEvent_GotoInMemory, static_cast<int>(curAddress)); break;
		case DisasmMenu_RenameFunction: RenameFunction(); break;
		case DisasmMenu_RemoveFunction: ShowFunctionEdit(RemoveFunctionAt(symbolMap, m_manager, curAddress)); break;
		case DisasmMenu_AddFunction:
			ShowFunctionEdit(AddFunctionHere(
				symbolMap, m_manager, curAddress, m_cursor.selectRangeStart, m_cursor.selectRangeEnd));
			break;
		// Breakpoints are toggled by a click on the cursor line or Ctrl+D.
		default: wxMessageBox(L"Unimplemented.", L"Unimplemented.", wxOK | wxICON_INFORMATION, this); break;
	}
}

std::string DisassemblyView::DisassembleRange(uint32_t start, uint32_t size)
{
	return ::DisassembleRange(m_manager, m_cpu, symbolMap, start, size, displaySymbols);
}

void DisassemblyView::CopyInstructions(uint32_t start, uint32_t end, bool asDisasm)
{
	const std::string text = asDisasm ? DisassembleRange(start, end - start) : InstructionWordsText(m_cpu, start, end);
	if (!CopyTextToClipboard(ToWide(text)))
		wxMessageBox(L"Could not open clipboard.", L"Error", wxOK | wxICON_ERROR, this);
}

void DisassemblyView::DisassembleToFile()
{
	FileChooserRequest request;
	request.kind = FileChooserKind::SaveFile;
	request.parent = this;
	request.wildcard = L"*.*";
	const wxString path = ChooseFileOrFolder(request);
	if (path.empty())
		return;

	const std::string text = DisassembleRange(m_cursor.selectRangeStart, m_cursor.selectRangeEnd - m_cursor.selectRangeStart);
	// Opening for writing creates or truncates the file, owner read/write
	// only, and logs "can't open file" itself when it fails. The bytes go
	// out as they are: the CR LF ends are already in the text.
	wxFile file;
	if (!file.Open(path, wxFile::write, wxS_IRUSR | wxS_IWUSR))
		return;
	file.Write(text.data(), text.size());
	file.Close();
}

void DisassemblyView::FollowBranch()
{
	DisassemblyLineInfo line{};
	m_manager.GetLine(m_cursor.curAddress, line, displaySymbols);
	const BranchFollow follow = GetBranchFollow(line, m_cursor.curAddress);
	if (follow.kind == BranchFollow::Jump)
	{
		m_cursor.jumpStack.push_back(m_cursor.curAddress);
		GotoAddress(follow.address);
	}
	else if (follow.kind == BranchFollow::ShowInMemory)
		PostEvent(DebugEvent_GotoInMemory, static_cast<int>(follow.address));
}

void DisassemblyView::RenameFunction()
{
	const uint32_t start = symbolMap.GetFunctionStart(m_cursor.curAddress);
	if (start == SymbolMap::None)
	{
		wxMessageBox(L"No symbol selected", L"Error", wxOK | wxICON_ERROR, this);
		return;
	}
	const wxString name = wxGetTextFromUser(
		L"Enter the new function name", L"New function name", ToWide(symbolMap.GetLabelText(start)), this);
	if (name.empty())
		return;
	symbolMap.SetLabelName(name.utf8_str(), start);
	PostEvent(DebugEvent_SymbolsChanged, 0);
	Redraw();
}

void DisassemblyView::ShowFunctionEdit(const FunctionEdit& edit)
{
	if (!edit.status.empty())
		PostStatusText(ToWide(edit.status));
	if (edit.symbolsChanged)
		PostEvent(DebugEvent_SymbolsChanged, 0);
	Redraw();
}
