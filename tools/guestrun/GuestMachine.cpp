#include "GuestMachine.h"

#include "cdvd/CdvdElfInfo.h"
#include "cdvd/CdvdSource.h"
#include "memory/Memory.h"
#include "ee/R5900.h"
#include "ee/R5900Interpreter.h"
#include "gui/toolkit/SysExecutor.h"
#include "system/AppSaveStateServices.h"
#include "system/GameDatabase.h"
#include "system/GameRecordSettings.h"
#include "system/Patch.h"
#include "system/SysCoreThread.h"
#include "system/SysCpuProviderPack.h"

#include "x86emitter/CpuDetect.h"
#include "system/VmHostMemory.h"
#include "system/ZippedSaveState.h"
#include "x86/SamplingProfiler.h"
#include "settings/Config.h"
#include "settings/TraceLog.h"

#include "Utilities/Exceptions.h"
#include "Utilities/VirtualMemory.h"

#include <cstdio>
#include <mutex>

namespace
{
	// Through the disc source layer, as the machine would; before the reset.
	void insertDisc(const wxString& path)
	{
		cdvdSourceClose();
		if (path.IsEmpty())
		{
			cdvdSelectSource(CDVDsrc_NoDisc);
			return;
		}
		if (!wxFileExists(path))
			throw Exception::FileNotFound(path);
		cdvdSelectSource(CDVDsrc_Iso);
		cdvdSetIsoFile(path);
		if (!cdvdSourceOpen())
			throw Exception::RuntimeError().SetDiagnosticMessage(L"The disc image could not be opened: " + path);
	}

	// The running game (the ELF the run boots, else the disc's) and, as the
	// application does when a game boots, its database entry's settings and
	// patches and the cheat files named after its CRC. Before the reset: the
	// tables stay loaded across it and across a savestate load.
	void applyGameOptions(const GuestMachineOptions& options, const wxString& elfPath, EmuCoreSettings& settings)
	{
		cdvdUpdateElfInfo(elfPath.IsEmpty() ? wxString() : L"host:" + elfPath);
		const wxString crc = wxString::Format(L"%08X", ElfCRC);
		const wxString id = GetDiscIdText();
		std::fprintf(stderr, "guestrun: the running game is '%s', CRC %s\n", (const char*)id.ToUTF8(),
			(const char*)crc.ToUTF8());
		if (!options.gameDb.IsEmpty())
		{
			if (!wxFileExists(options.gameDb))
				throw Exception::FileNotFound(options.gameDb).SetDiagnosticMessage(L"The game database does not exist.");
			GameDatabase db;
			db.LoadFromFile(options.gameDb);
			GameRecord game;
			if (!id.IsEmpty() && db.FindGame(game, id))
			{
				const int fixes = ApplyGameRecordSettings(game, settings);
				const int patches = LoadPatchesFromGameDb(crc, game);
				std::fprintf(stderr, "guestrun: game database entry '%s': %d settings, %d patches\n",
					(const char*)id.ToUTF8(), fixes, patches);
			}
			else
				std::fprintf(stderr, "guestrun: the game database has no entry for the running game\n");
		}
		if (!options.cheats.IsEmpty())
		{
			if (!wxDirExists(options.cheats))
				throw Exception::FileNotFound(options.cheats).SetDiagnosticMessage(L"The cheats folder does not exist.");
			PatchTable::ClearCheats();
			LoadPatchFilesFromFolder(crc, options.cheats, L"Cheats");
			settings.EnableCheats = true;
		}
	}

	// What the executor and the compress threads report in place of an alert box.
	std::mutex savestateFailureLock;
	wxString savestateFailure;

	void RecordSavestateFailure(const wxString& text, const wxString& caption)
	{
		std::lock_guard<std::mutex> lock(savestateFailureLock);
		if (savestateFailure.IsEmpty())
			savestateFailure = caption + L": " + text;
	}

	void ThrowSavestateFailure()
	{
		std::lock_guard<std::mutex> lock(savestateFailureLock);
		if (savestateFailure.IsEmpty())
			return;
		const wxString text = savestateFailure;
		savestateFailure.clear();
		throw Exception::RuntimeError().SetDiagnosticMessage(text);
	}
} // namespace

GuestMachine::GuestMachine()
{
	GetVmReserve().MapHostMemory();
	// The VU recompilers check the host's features when the pack reserves
	// them, and the settings' control words keep what the host's MXCSR takes.
	DetectHostCpu();
	m_providers.reset(new SysCpuProviderPack);
	OutOfMemoryHandler = RecompilerOutOfMemory;
	SetCoreThread(&m_core);
	AppShowAlertBoxHook = RecordSavestateFailure;
}

GuestMachine::~GuestMachine()
{
	// Before the core thread it samples goes.
	ProfilerStop();
	GetSysExecutorThread().TryRunMethodAndWait([] {});
	AppWaitForPendingSaves();
	AppShowAlertBoxHook = nullptr;
	m_core.Cancel(true);
	SetCoreThread(nullptr);
	OutOfMemoryHandler = nullptr;
	m_providers.reset();
	InstallVmReserve(nullptr);
}

void GuestMachine::Reset(const wxString& romPath, const GuestMachineOptions& options)
{
	if (!wxFileExists(romPath))
		throw Exception::FileNotFound(romPath);
	eeBiosPathOverride = wxFileName(romPath);
	ConsoleLogs.EEout.Enabled = true;
	ConsoleLogs.IOPout.Enabled = true;

	// The ELF replaces the BIOS's own menu program at its boot address.
	if (!options.elf.IsEmpty() && !wxFileExists(options.elf))
		throw Exception::FileNotFound(options.elf).SetDiagnosticMessage(L"The ELF file does not exist.");
	wxFileName elf(options.elf);
	elf.MakeAbsolute();
	m_core.SetElfOverride(options.elf.IsEmpty() ? wxString() : elf.GetFullPath());
	m_core.SetProfiling(options.profile);

	// Before the disc goes in: inserting it loads its symbol file when the
	// debugger is on. Only ever turned on here: a caller may have enabled it.
	if (options.debugger)
		EmuConfig.Debugger.EnableDebugger = true;
	insertDisc(options.disc);
	EmuCoreSettings settings = EmuConfig;
	// A headless run goes as fast as it can.
	settings.Gs.FrameLimitEnable = false;
	// The VU1 thread takes the VU1 recompiler's setting and the speed hack
	// together; it runs the interpreter or zavedER (SuperVU keeps one compile
	// and run state for both units, so it stays on the core thread).
	settings.Cpu.Recompiler.EnableVU0 = options.vu0 != GuestVuEngine::Interpreter;
	settings.Cpu.Recompiler.UseZavedER0 = options.vu0 != GuestVuEngine::SuperVu;
	settings.Cpu.Recompiler.EnableVU1 = options.vu1 != GuestVuEngine::Interpreter;
	settings.Cpu.Recompiler.UseZavedER1 = options.vu1 == GuestVuEngine::ZavedEr || options.vu1Thread;
	settings.Speedhacks.vuThread = options.vu1Thread;
	// A disc boots as the console starts one: the boot hook names its ELF.
	settings.UseFastBoot = !options.elf.IsEmpty() || !options.disc.IsEmpty();
	settings.Cpu.Recompiler.EnableEE = options.eeRecompiler;
	settings.Cpu.Recompiler.EnableIOP = options.iopRecompiler;
	if (!options.cheats.IsEmpty() || !options.gameDb.IsEmpty())
		applyGameOptions(options, options.elf.IsEmpty() ? wxString() : elf.GetFullPath(), settings);
	m_core.ApplySettings(settings);

	// The release's reset step selects the CPUs again; here only to refuse a missing one.
	m_providers->ApplyConfig();
	if (options.eeRecompiler && eeCpu == &eeInterpreterCpu)
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The EE recompiler is not available.");
	if (options.iopRecompiler && !m_providers->IsRecAvailable_IOP())
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The IOP recompiler is not available.");
	if ((options.vu0 == GuestVuEngine::ZavedEr && !m_providers->IsRecAvailable_ZavedEr0()) ||
		(options.vu1 == GuestVuEngine::ZavedEr && !m_providers->IsRecAvailable_ZavedEr1()))
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The zavedER recompiler is not available.");
	if ((options.vu0 == GuestVuEngine::SuperVu && !m_providers->IsRecAvailable_SuperVU0()) ||
		(options.vu1 == GuestVuEngine::SuperVu && !m_providers->IsRecAvailable_SuperVU1()))
		throw Exception::RuntimeError().SetDiagnosticMessage(L"The SuperVU recompiler is not available.");
	m_core.Reset();
}

GuestMachine::RunEnd GuestMachine::Run(uint64_t cycles, uint32_t seconds, const std::function<bool()>& stop)
{
	return m_core.Run(cycles, seconds, stop);
}

void GuestMachine::SaveState(const wxString& file)
{
	// The cycles the interpreter owes the clock go in with the state.
	eeFoldCycles();
	StateCopy_SaveToFile(file);
	GetSysExecutorThread().TryRunMethodAndWait([] {});
	ThrowSavestateFailure();
}

void GuestMachine::LoadState(const wxString& file)
{
	if (!wxFileExists(file))
		throw Exception::FileNotFound(file);
	m_core.ResetBeforeLoad();
	StateCopy_LoadFromFile(file);
	GetSysExecutorThread().TryRunMethodAndWait([] {});
	ThrowSavestateFailure();
	interpCycleEighths = 0;
}

void GuestMachine::FinishSaves()
{
	AppWaitForPendingSaves();
	ThrowSavestateFailure();
}
