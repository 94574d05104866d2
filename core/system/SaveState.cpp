#include "system/SaveState.h"

#include "cdvd/Cdrom.h"
#include "cdvd/Cdvd.h"
#include "ee/EeDataCache.h"
#include "ee/EeTlb.h"
#include "ee/FPU.h"
#include "ee/R5900.h"
#include "ee/EeEventScheduler.h"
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

#include <climits>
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
		state.FreezeMem(iopMem->Sif, sizeof(iopMem->Sif));
	}

	// After the last section: nothing of the machine that was replaced may stay in use.
	void FinishInternalsLoad()
	{
		std::memset(eeDataCache, 0, sizeof(eeDataCache));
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
		state.Freeze(size);
		if (state.IsLoading() && size != 0)
		{
			state.ReserveBlock(size);
			state.CommitBlock(size);
		}
	}
} // namespace

// --------------------------------------------------------------------------------------
//  SaveStateBase
// --------------------------------------------------------------------------------------
SaveStateBase::SaveStateBase(VmStateBuffer& memory)
	: m_memory(&memory)
{
}

void SaveStateBase::CommitBlock(int size)
{
	m_idx += size;
}

void SaveStateBase::FreezeTag(const char* tag)
{
	std::memset(m_tagspace, 0, sizeof(m_tagspace));
	std::strncpy(m_tagspace, tag, SaveStateTagLength - 1);
	FreezeMem(m_tagspace, SaveStateTagLength);
	// Compared as text, bounded by the scratch: a stored tag need not end in NUL.
	if (std::strncmp(m_tagspace, tag, SaveStateTagLength) != 0)
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(
			L"Savestate data corruption detected while reading tag: " + wxString::FromUTF8(tag));
}

void SaveStateBase::FreezeAll()
{
	FreezeMainMemory();
	FreezeBios();
	FreezeInternals();
	FreezePlugins();
}

void SaveStateBase::FreezeMainMemory()
{
	mtvuThread.WaitForVu();
	RequireVmMemory();
	if (IsLoading())
		ClearAllExecutionCaches();
	else
		ReserveBlock(SaveStateMainMemoryBytes);

	FreezeMem(eeMemBase->Main, sizeof(eeMemBase->Main));
	FreezeMem(eeMemBase->Scratch, sizeof(eeMemBase->Scratch));
	FreezeMem(eeHwImage, sizeof(eeHwImage));
	FreezeMem(iopMem->Main, sizeof(iopMem->Main));
	FreezeMem(iopHwImage, sizeof(iopHwImage));
	FreezeMem(VU0.microMemory, Vu0MemorySize);
	FreezeMem(VU0.dataMemory, Vu0MemorySize);
	FreezeMem(VU1.microMemory, Vu1MemorySize);
	FreezeMem(VU1.dataMemory, Vu1MemorySize);
}

void SaveStateBase::FreezeBios()
{
	FreezeTag("BIOS");

	uint32_t checksum = BiosChecksum;
	char description[SaveStateBiosDescriptionBytes] = {};
	const wxScopedCharBuffer narrow = BiosDescription.ToUTF8();
	std::strncpy(description, narrow.data() ? narrow.data() : "", sizeof(description));

	Freeze(checksum);
	FreezeMem(description, sizeof(description));

	if (IsLoading() && checksum != BiosChecksum)
	{
		Console.Newline();
		Console.Indent(1).Error(L"Warning: BIOS Version Mismatch, savestate may be unstable!");
		// The stored text need not end in NUL: at most the field is read.
		Console.Indent(2).Error(L"Current BIOS:   %ls (crc=0x%08x)\nSavestate BIOS: %s (crc=0x%08x)\n",
			BiosDescription.wc_str(), BiosChecksum,
			wxString::FromUTF8(description, strnlen(description, sizeof(description))).wc_str(), checksum);
	}
}

void SaveStateBase::FreezeInternals()
{
	mtvuThread.WaitForVu();
	RequireVmMemory();
	if (EmuConfig.Speedhacks.vuThread && EmuConfig.Cpu.Recompiler.UseZavedER1)
		Console.Warning(L"MTVU speedhack is enabled, saved states may not be stable");
	if (IsLoading())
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

	if (IsLoading())
		FinishInternalsLoad();
}

void SaveStateBase::FreezePlugins()
{
	SysCorePlugins* plugins = GetCorePlugins();
	for (int id = 0; id < PluginId_Count; ++id)
	{
		FreezeTag(FormatText("Plugin:%s", (const char*)GetPluginShortName(id).ToUTF8()).ToUTF8());
		if (plugins)
			plugins->Freeze(id, *this);
		else
			FreezeWithoutPluginHost(*this);
	}
}

// --------------------------------------------------------------------------------------
//  SaveStateWriter
// --------------------------------------------------------------------------------------
SaveStateWriter::SaveStateWriter(VmStateBuffer& memory)
	: SaveStateBase(memory)
{
}

void SaveStateWriter::FreezeAll()
{
	ReserveBlock(FreezeAllReserve);
	SaveStateBase::FreezeAll();
}

void SaveStateWriter::ReserveBlock(int size)
{
	if (size < 0 || size > INT_MAX - m_idx)
		throw Exception::OutOfMemory(L"SaveStateWriter").SetDiagnosticMessage(FormatText(L"Savestate block of %d bytes does not fit at position %d", size, m_idx));

	const int oldSize = m_memory->GetSize();
	const int needed = m_idx + size;
	if (needed <= oldSize)
		return;
	m_memory->ExactAlloc(needed);
	std::memset(m_memory->GetPtr(oldSize), 0, needed - oldSize);
}

void SaveStateWriter::FreezeMem(void* data, int size)
{
	if (size == 0)
		return;
	ReserveBlock(size);
	std::memcpy(GetBlockPtr(), data, size);
	CommitBlock(size);
}

// --------------------------------------------------------------------------------------
//  SaveStateReader
// --------------------------------------------------------------------------------------
SaveStateReader::SaveStateReader(VmStateBuffer& memory)
	: SaveStateBase(memory)
{
}

void SaveStateReader::ReserveBlock(int size)
{
	const int remaining = m_memory->GetSize() - m_idx;
	if (size < 0 || size > remaining)
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(FormatText(
			L"Savestate block of %d bytes at position %d runs past the end of the state (%d bytes left).",
			size, m_idx, remaining));
}

void SaveStateReader::FreezeMem(void* data, int size)
{
	ReserveBlock(size);
	if (size != 0)
		std::memcpy(data, GetBlockPtr(), size);
	CommitBlock(size);
}
