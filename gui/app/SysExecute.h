#pragma once

// The one executor command every way of starting emulation ends in: saves the
// settings, checks the plug-ins, resets the core thread, selects the disc
// source, applies an ELF override and resumes the machine.

#include "gui/toolkit/SysExecEvent.h"

#include <cstdint>

class SysExecEvent_Execute : public SysExecEvent
{
public:
	// The configured source and the disc's own boot program.
	SysExecEvent_Execute();
	// sourceType: a cdvdSelectSource kind; elfOverride empty: the disc's program.
	SysExecEvent_Execute(int32_t sourceType, const wxString& elfOverride);

	SysExecEvent_Execute* Clone() const override { return new SysExecEvent_Execute(*this); }
	~SysExecEvent_Execute() override = default;
	wxString GetEventName() const override { return L"SysExecute"; }
	wxString GetEventMessage() const override;

protected:
	void InvokeEvent() override;

	bool m_UseCDVDsrc;
	bool m_UseELFOverride;
	int32_t m_cdvdsrc_type;
	wxString m_elf_override;
};
