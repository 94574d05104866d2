#include "system/SysCoreThread.h"

#include "cdvd/CdvdElfInfo.h"
#include "debugger/SymbolMap.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "gs/MTGS.h"
#include "hw/Vsync.h"
#include "iop/IopHostFs.h"
#include "memory/Memory.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "system/Patch.h"
#include "system/StateCopyReader.h"
#include "system/SysCpuProviderPack.h"
#include "system/VmHostMemory.h"
#include "vu/MTVU.h"

#include "Utilities/PageFaultSource.h"

#include <xmmintrin.h>

void (*AppDebuggerSymbolsScannedHook)() = nullptr;

namespace
{
	SysCoreThread* installedCoreThread = nullptr;
} // namespace

SysCoreThread::SysCoreThread()
	: SysSuspendableThread(L"EE Core")
{
}

SysCoreThread::~SysCoreThread()
{
	try
	{
		kvThread::Cancel(true);
	}
	catch (...)
	{
	}
}

void SysCoreThread::Start()
{
	if (SysCorePlugins* plugins = GetCorePlugins())
	{
		if (!plugins->AreLoaded())
			return;
		plugins->Init();
	}
	SysSuspendableThread::Start();
}

bool SysCoreThread::Cancel(const wxTimeSpan& timeout)
{
	m_hasActiveMachine = false;
	return kvThread::Cancel(timeout);
}

bool SysCoreThread::Cancel(bool)
{
	m_hasActiveMachine = false;
	return kvThread::Cancel(true);
}

void SysCoreThread::OnStart()
{
	SysSuspendableThread::OnStart();
}

void SysCoreThread::Reset()
{
	Suspend(true);
	m_resetVirtualMachine = true;
	m_hasActiveMachine = false;
}

void SysCoreThread::ResetVmMemory()
{
	Reset();
	GetVmReserve().DecommitHostMemory();
	ClearAllExecutionCaches();
}

void SysCoreThread::ApplySettings(const EmuCoreSettings& settings)
{
	if (IsRunning() && GetExecutionMode() > ExecMode_Paused)
		return;
	ApplySettingsDirectly(settings);
}

void SysCoreThread::ApplySettingsDirectly(const EmuCoreSettings& settings)
{
	if (settings == EmuConfig)
		return;
	// A flag still pending from an earlier change stays set: the caches it
	// asks to rebuild have not been rebuilt yet.
	m_resetRecompilers |= settings.Cpu != EmuConfig.Cpu || settings.Gamefixes != EmuConfig.Gamefixes || settings.Speedhacks != EmuConfig.Speedhacks;
	m_resetProfilers |= settings.Profiler != EmuConfig.Profiler;
	m_resetVsyncTimers |= settings.Gs != EmuConfig.Gs;
	EmuConfig = settings;
}

void SysCoreThread::UploadStateCopy(VmStateBuffer& copy)
{
	if (IsRunning() && GetExecutionMode() > ExecMode_Paused)
		return;
	const std::unique_ptr<StateCopyReader> reader = OpenStateCopy(copy);
	reader->FreezeMainMemory();
	reader->FreezeBios();
	reader->FreezeInternals();
	reader->FreezePlugins();
	m_resetVirtualMachine = false; // the machine now is the loaded one
}

namespace
{
	// The freeze steps of a savestate reader over the copy.
	class SaveStateCopyReader : public StateCopyReader
	{
	public:
		explicit SaveStateCopyReader(VmStateBuffer& copy)
			: m_reader(copy)
		{
		}
		void FreezeMainMemory() override { m_reader.FreezeMainMemory(); }
		void FreezeBios() override { m_reader.FreezeBios(); }
		void FreezeInternals() override { m_reader.FreezeInternals(); }
		void FreezePlugins() override { m_reader.FreezePlugins(); }

	private:
		SaveStateReader m_reader;
	};
} // namespace

std::unique_ptr<StateCopyReader> SysCoreThread::OpenStateCopy(VmStateBuffer& copy)
{
	return std::unique_ptr<StateCopyReader>(new SaveStateCopyReader(copy));
}

void SysCoreThread::SetElfOverride(const wxString& path)
{
	m_elfOverride = path;
	if (!path.IsEmpty()) // clearing the override boots no ELF
		iopHleSetElfPath(path.utf8_str());
}

void SysCoreThread::DoCpuReset()
{
	eeCpuReset();
}

void SysCoreThread::DoCpuExecute()
{
	m_hasActiveMachine = true;
	// A cancel is acted on between execution bursts only (MustStopCpuInThread
	// ends the burst): the recompilers' code carries no unwind information, so a
	// cancellation point reached from inside it, the frame limiter's sleep say,
	// would end the thread without its clean-up.
	Threading::ScopedNoCancel noCancel;
	eeCpu->Execute();
}

bool SysCoreThread::MustStopCpuInThread()
{
	// A cancel leaves the CPU too: the CPU loop has no cancellation point, and a
	// cleared active flag alone is set again by the next execution burst.
	return !HasActiveMachine() || IsCancelRequested() || GetMtgs().HasPendingException() ||
		GetExecutionMode() >= ExecMode_Suspending;
}

void SysCoreThread::VsyncInThread()
{
	if (EmuConfig.EnablePatches)
		ApplyPatchTable(1);
	if (EmuConfig.EnableCheats)
		ApplyCheatTable(1);
	// The wide-screen patches live in the cheat table.
	if (EmuConfig.EnableWideScreenPatches)
		ApplyCheatTable(1);
	if (vsyncListener)
		vsyncListener();
}

void SysCoreThread::GameStartingInThread()
{
	GetMtgs().SendGameCrc();
	if (EmuConfig.Debugger.EnableDebugger)
	{
		ScanFunctionsInMemory(ElfTextRange.address, ElfTextRange.address + ElfTextRange.size);
		symbolMap.SortSymbols();
		if (AppDebuggerSymbolsScannedHook)
			AppDebuggerSymbolsScannedHook();
	}
	if (EmuConfig.EnablePatches)
		ApplyPatchTable(0);
	if (EmuConfig.EnableCheats)
		ApplyCheatTable(0);
	if (gameStartingListener)
		gameStartingListener();
}

// --------------------------------------------------------------------------------------
//  The worker
// --------------------------------------------------------------------------------------
void SysCoreThread::ExecuteTaskInThread()
{
	m_sem_event.WaitWithoutYield();
	m_savedMxcsr = _mm_getcsr();
	// Access violations reach the page-fault listeners through the process-wide
	// handler, which runs on this thread's own signal stack.
	InstallPageFaultSignalStack();
	for (;;)
	{
		StateCheckInThread();
		DoCpuExecute();
	}
}

bool SysCoreThread::StateCheckInThread()
{
	GetMtgs().RethrowException();
	if (!SysSuspendableThread::StateCheckInThread())
		return false;
	ResetStepInThread();
	return true;
}

void SysCoreThread::ResetStepInThread()
{
	GetVmReserve().AllocateHostMemory();
	if (m_resetVirtualMachine || m_resetRecompilers || m_resetProfilers)
	{
		ClearAllExecutionCaches();
		vtlbRebindGsHandlers();
		SetCpuState(EmuConfig.Cpu.FpuMxcsr, EmuConfig.Cpu.VuMxcsr);
		m_resetRecompilers = false;
		m_resetProfilers = false;
	}
	if (m_resetVirtualMachine)
	{
		DoCpuReset();
		m_resetVirtualMachine = false;
		m_resetVsyncTimers = false;
	}
	if (m_resetVsyncTimers)
	{
		UpdateVSyncRate();
		m_resetVsyncTimers = false;
	}
}

void SysCoreThread::OnResumeReady()
{
	if (m_resetVirtualMachine)
		m_hasActiveMachine = false;
	if (!m_hasActiveMachine)
		m_resetRecompilers = true;
}

void SysCoreThread::OnSuspendInThread()
{
	if (SysCorePlugins* plugins = GetCorePlugins())
		plugins->Close();
}

void SysCoreThread::OnResumeInThread(bool)
{
	if (SysCorePlugins* plugins = GetCorePlugins())
		plugins->Open();
}

void SysCoreThread::OnCleanupInThread()
{
	m_ExecMode.store(ExecMode_Suspending, std::memory_order_release);
	m_hasActiveMachine = false;
	m_resetVirtualMachine = true;
	mtvuThread.WaitForVu();
	if (SysCorePlugins* plugins = GetCorePlugins())
	{
		plugins->Close();
		plugins->Shutdown();
	}
	_mm_setcsr(m_savedMxcsr);
	SysSuspendableThread::OnCleanupInThread();
}

SysCoreThread& GetCoreThread()
{
	if (installedCoreThread)
		return *installedCoreThread;
	static SysCoreThread plainCoreThread;
	return plainCoreThread;
}

void SetCoreThread(SysCoreThread* thread)
{
	installedCoreThread = thread;
}
