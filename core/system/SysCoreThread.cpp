#include "system/SysCoreThread.h"

#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "iop/IopHostFs.h"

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
	if (vsyncListener)
		vsyncListener();
}

void SysCoreThread::GameStartingInThread()
{
	if (gameStartingListener)
		gameStartingListener();
}

SysCoreThread& GetCoreThread()
{
	static SysCoreThread coreThread;
	return coreThread;
}
