/*
 * Moves the complete state of the emulated machine into or out of a savestate stream. Saving and
 * loading run the same functions: a Freeze call writes or reads the emulator's globals depending
 * on the stream, so the order of calls is the file format. FreezeAll goes through memory, BIOS
 * identity, internal units and plug-ins in turn. Loading also throws away cached translations
 * before memory is replaced, and brings the data cache, TLB mappings and vsync rate into line once
 * the units are restored.
 */
#include "system/SaveState.h"

#include "cdvd/Cdrom.h"
#include "cdvd/Cdvd.h"
#include "ee/EeDataCache.h"
#include "ee/EeTlb.h"
#include "ee/FPU.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900System.h"
#include "gs/Gif.h"
#include "gs/GifDma.h"
#include "gs/Gs.h"
#include "hw/Counters.h"
#include "hw/Hw.h"
#include "hw/Sif.h"
#include "hw/Spr.h"
#include "hw/Vsync.h"
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "ipu/Ipu.h"
#include "ipu/IpuDma.h"
#include "memory/Memory.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "system/BiosImage.h"
#include "system/SysCpuProviderPack.h"
#include "vif/Vif.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"

#include <cstring>

namespace
{
	// The writer's up-front growth in FreezeAll.
	constexpr int FreezeAllReserve = 0x800000;

	// The memory blocks live in committed reserves; without them there is no machine to freeze.
	void RequireVmMemory()
	{
		if (eeMemBase == nullptr || iopMem == nullptr || VU0.microMemory == nullptr || VU1.dataMemory == nullptr)
			throw Exception::RuntimeError().SetDiagnosticMessage(
				L"Savestate: the virtual machine's memory is not committed.");
	}

	void FreezeRegisters(SaveStateBase& state)
	{
		state.FreezeTag("cpuRegs");
		state.Freeze(cpuRegs);
		// QFSRV takes sa as a byte offset: a stored value never reaches past 15.
		if (state.IsLoading())
			cpuRegs.sa &= 15;
		state.Freeze(iopRegs);
		state.Freeze(fpuRegs);
		eeTlbFreeze(state);
	}

	void FreezeEeSubsystems(SaveStateBase& state)
	{
		state.FreezeTag("EE-Subsystems");
		eeCountersFreeze(state);
		gsRegsFreeze(state);
	}

	void FreezeIopSubsystems(SaveStateBase& state)
	{
		state.FreezeTag("IOP-Subsystems");
		// FreezeMainMemory moves iopMem->Main; the Sif part of the same block is outside it and
		// travels here.
		state.FreezeMem(iopMem->Sif, sizeof(iopMem->Sif));
	}

	// After the last section: nothing of the machine that was replaced may stay in use.
	void FinishInternalsLoad()
	{
		std::memset(eeDataCache, 0, sizeof(eeDataCache));
		// All entries are unmapped before any is mapped, so a late unmap cannot remove what an
		// earlier map set up.
		for (unsigned i = 0; i < EeTlbEntryCount; ++i)
			eeTlbUnmap(i);
		if (EmuConfig.Gamefixes.GoemonTlbHack)
		{
			for (unsigned i = 0; i < EeTlbEntryCount; ++i)
				eeTlbMap(i);
		}
		UpdateVSyncRate();
	}

	// The plug-in block without a plug-in host: a size word of 0 on save; a
	// stored block is stepped over on load.
	void FreezeWithoutPluginHost(SaveStateBase& state)
	{
		int32_t size = 0;
		// Loading overwrites the 0 with the stored size; stepping over that many bytes brings the
		// stream to the next plug-in's tag.
		state.Freeze(size);
		if (state.IsLoading() && size != 0)
		{
			state.ReserveBlock(size);
			state.CommitBlock(size);
		}
	}
} // namespace

template <class Stream>
void SaveStateLayout<Stream>::FreezeAll()
{
	if (this->IsSaving())
		this->ReserveBlock(FreezeAllReserve);
	FreezeMainMemory();
	FreezeBios();
	FreezeInternals();
	FreezePlugins();
}

template <class Stream>
void SaveStateLayout<Stream>::FreezeMainMemory()
{
	// The VU worker thread must be idle, or VU memory could change while it is being copied or
	// replaced.
	mtvuThread.WaitForVu();
	RequireVmMemory();
	// Cached translations were made from the old memory and must not run on the new.
	if (this->IsLoading())
		ClearAllExecutionCaches();
	else
		this->ReserveBlock(SaveStateMainMemoryBytes);

	this->FreezeMem(eeMemBase->Main, sizeof(eeMemBase->Main));
	this->FreezeMem(eeMemBase->Scratch, sizeof(eeMemBase->Scratch));
	this->FreezeMem(eeHwImage, sizeof(eeHwImage));
	this->FreezeMem(iopMem->Main, sizeof(iopMem->Main));
	this->FreezeMem(iopHwImage, sizeof(iopHwImage));
	this->FreezeMem(VU0.microMemory, Vu0MemorySize);
	this->FreezeMem(VU0.dataMemory, Vu0MemorySize);
	this->FreezeMem(VU1.microMemory, Vu1MemorySize);
	this->FreezeMem(VU1.dataMemory, Vu1MemorySize);
}

template <class Stream>
void SaveStateLayout<Stream>::FreezeBios()
{
	this->FreezeTag("BIOS");

	// These locals start with the running BIOS's values: saving writes them, loading overwrites
	// just the locals, so the BIOS in use stays as it is.
	uint32_t checksum = BiosChecksum;
	char description[SaveStateBiosDescriptionBytes] = {};
	const wxScopedCharBuffer narrow = BiosDescription.ToUTF8();
	// Pads the field with zeros; a text of 256 bytes or more fills it without a closing NUL.
	std::strncpy(description, narrow.data() ? narrow.data() : "", sizeof(description));

	this->Freeze(checksum);
	this->FreezeMem(description, sizeof(description));

	// A different BIOS gives a warning, not a failure; loading goes on.
	if (this->IsLoading() && checksum != BiosChecksum)
	{
		Console.Newline();
		Console.Indent(1).Error(L"Warning: BIOS Version Mismatch, savestate may be unstable!");
		// The stored text need not end in NUL: at most the field is read.
		Console.Indent(2).Error(L"Current BIOS:   %ls (crc=0x%08x)\nSavestate BIOS: %s (crc=0x%08x)\n",
			BiosDescription.wc_str(), BiosChecksum,
			wxString::FromUTF8(description, strnlen(description, sizeof(description))).wc_str(), checksum);
	}
}

template <class Stream>
void SaveStateLayout<Stream>::FreezeInternals()
{
	// Repeated from FreezeMainMemory because this public method can also be called by itself.
	mtvuThread.WaitForVu();
	RequireVmMemory();
	if (EmuConfig.Speedhacks.vuThread && EmuConfig.Cpu.Recompiler.UseZavedER1)
		Console.Warning(L"MTVU speedhack is enabled, saved states may not be stable");
	if (this->IsLoading())
		ClearAllExecutionCaches();

	FreezeRegisters(*this);
	eeFreezeCycles(*this);
	FreezeEeSubsystems(*this);
	vuMicroFreeze(*this);
	vif0DmaFreeze(*this);
	vif1DmaFreeze(*this);
	sifDmaFreeze(*this);
	ipuFreeze(*this);
	ipuDmaFreeze(*this);
	gifUnitFreeze(*this);
	gifDmaFreeze(*this);
	sprDmaFreeze(*this);
	FreezeIopSubsystems(*this);
	iopCountersFreeze(*this);
	sioFreeze(*this);
	sio2Freeze(*this);
	cdromFreeze(*this);
	cdvdFreeze(*this);
	deci2Freeze(*this);

	// Runs after the sections above because it works on the TLB entries they restore.
	if (this->IsLoading())
		FinishInternalsLoad();
}

template <class Stream>
void SaveStateLayout<Stream>::FreezePlugins()
{
	SysCorePlugins* plugins = GetCorePlugins();
	// Each plug-in id gets a section even without a host, so the sequence of tags is the same in
	// both cases.
	for (int id = 0; id < PluginId_Count; ++id)
	{
		this->FreezeTag(FormatText("Plugin:%s", (const char*)GetPluginShortName(id).ToUTF8()).ToUTF8());
		if (plugins)
			plugins->Freeze(id, *this);
		else
			FreezeWithoutPluginHost(*this);
	}
}

// The template bodies are visible in this file alone, so a further stream type needs its own
// instantiation here.
template class SaveStateLayout<SaveStateStreamWriter>;
template class SaveStateLayout<SaveStateStreamReader>;
