#include "gui/debugger/DebugEvents.h"

// Created at start-up, in this order (one translation unit keeps it).
wxDEFINE_EVENT(DebugEvent_SetStatusText, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_UpdateLayout, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_GotoInMemory, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_GotoInDisasm, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_RunToPosition, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_SymbolsChanged, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_StepOver, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_StepInto, wxCommandEvent);
wxDEFINE_EVENT(DebugEvent_Update, wxCommandEvent);
