#pragma once

// The commands a debugger view sends up the window chain to the debugger
// frame: each view queues a command event on itself (its id, itself as the
// event object, an address or a text as payload) and the frame acts on it.

#include <wx/event.h>

wxDECLARE_EVENT(DebugEvent_SetStatusText, wxCommandEvent); // string: the text
wxDECLARE_EVENT(DebugEvent_UpdateLayout, wxCommandEvent);
wxDECLARE_EVENT(DebugEvent_GotoInMemory, wxCommandEvent);  // int: the address
wxDECLARE_EVENT(DebugEvent_GotoInDisasm, wxCommandEvent);  // int: the address
wxDECLARE_EVENT(DebugEvent_RunToPosition, wxCommandEvent); // int: the address
wxDECLARE_EVENT(DebugEvent_SymbolsChanged, wxCommandEvent);
wxDECLARE_EVENT(DebugEvent_StepOver, wxCommandEvent);
wxDECLARE_EVENT(DebugEvent_StepInto, wxCommandEvent);
wxDECLARE_EVENT(DebugEvent_Update, wxCommandEvent);
