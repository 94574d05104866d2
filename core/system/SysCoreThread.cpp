#include "system/SysCoreThread.h"

#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "iop/IopHostFs.h"
#include "settings/Config.h"
#include "system/Patch.h"

namespace
{
	// Patches and cheats of one place, each table when its option is on
	// (wide-screen patches load into the cheat table).
	void ApplyPatchesAndCheats(int place)
	{
		if (EmuConfig.EnablePatches)
			ApplyPatchTable(place);
		if (EmuConfig.EnableCheats || EmuConfig.EnableWideScreenPatches)
			ApplyCheatTable(place);
	}
} // namespace

void SysCoreThread::DoCpuReset()
{
	eeCpuReset();
}

void SysCoreThread::SetElfOverride(const wxString& path)
{
	m_elfOverride = path;
	if (!path.IsEmpty()) // clearing the override boots no ELF
		iopHleSetElfPath(path.utf8_str());
}

void SysCoreThread::MarkMachineRunning()
{
	m_hasActiveMachine = true;
	m_execMode = ExecMode_Opened;
}

void SysCoreThread::DoCpuExecute()
{
	MarkMachineRunning();
	eeCpu->Execute();
}

void SysCoreThread::VsyncInThread()
{
	ApplyPatchesAndCheats(1);
	if (vsyncListener)
		vsyncListener();
}

void SysCoreThread::GameStartingInThread()
{
	ApplyPatchesAndCheats(0);
	if (gameStartingListener)
		gameStartingListener();
}

SysCoreThread& GetCoreThread()
{
	static SysCoreThread coreThread;
	return coreThread;
}
