/*
 * Queues a boot of the machine and carries it out later. The KolvoApp methods only post a command
 * that keeps its own source kind and ELF text; InvokeEvent does the work on the executor. Settings
 * are saved even when the plug-ins turn out not to be loaded, and the disc source is settled
 * between Reset and Resume.
 */
#include "gui/app/SysExecute.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/toolkit/SysExecutor.h"

#include "cdvd/CdvdSource.h"
#include "debugger/SymbolMap.h"

#include <wx/intl.h>

SysExecEvent_Execute::SysExecEvent_Execute()
	: m_UseCDVDsrc(false)
	, m_UseELFOverride(false)
	, m_cdvdsrc_type(CDVDsrc_Iso)
{
}

// An empty elfOverride still reaches SetElfOverride when no machine was active.
SysExecEvent_Execute::SysExecEvent_Execute(int32_t sourceType, const wxString& elfOverride)
	: m_UseCDVDsrc(true)
	, m_UseELFOverride(true)
	, m_cdvdsrc_type(sourceType)
	, m_elf_override(elfOverride)
{
}

wxString SysExecEvent_Execute::GetEventMessage() const { return _("Executing PS2 Virtual Machine..."); }

void SysExecEvent_Execute::InvokeEvent()
{
	if (KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp))
		app->SaveSettingsAndWait();

	// Still loading: the user boots again once the plug-ins are there.
	if (!VmPlugins.AreLoaded())
		return;

	// Taken before the reset, which ends the active machine.
	const bool wasActive = VmCoreThread.HasActiveMachine();
	VmCoreThread.Reset();
	symbolMap.Clear();

	if (g_AppConfig)
		cdvdSetIsoFile(g_AppConfig->CurrentIso);
	// Without a requested source the current one stays; no disc is chosen only when there is none.
	if (m_UseCDVDsrc)
		cdvdSelectSource(m_cdvdsrc_type);
	else if (!cdvdCurrentSource)
		cdvdSelectSource(CDVDsrc_NoDisc);

	// A running game keeps the program it booted.
	if (m_UseELFOverride && !wasActive)
		VmCoreThread.SetElfOverride(m_elf_override);

	VmCoreThread.Resume();
}

void KolvoApp::SysExecute(int32_t sourceType, const wxString& elfOverride)
{
	GetSysExecutorThread().PostEvent(new SysExecEvent_Execute(sourceType, elfOverride));
}

void KolvoApp::SysExecuteCurrent() { GetSysExecutorThread().PostEvent(new SysExecEvent_Execute()); }
