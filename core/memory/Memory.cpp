// The "EE Main Memory" reserve and the EE memory reset, which rebuilds the
// handlers of every device page and the physical and virtual maps.

#include "memory/Memory.h"

#include "settings/Config.h"
#include "hw/Hw.h"
#include "iop/IopMem.h"
#include "memory/MemoryHandlers.h"
#include "memory/RecompiledCodePages.h"
#include "vu/VUmicro.h"

#include "Utilities/PageFaultSource.h"

// Set by Commit and cleared by Release and Decommit. The code page functions test it before they
// touch RAM, but eeMemMapPhysical uses it untested and so needs a committed reserve.
EeMemoryLayout* eeMemBase = nullptr;

// The ids are assigned anew at each reset by eeMemRegisterHandlers. Those without an initialiser
// start at zero, so they cannot show whether a reset has run; the ones that start at -1 can.
vtlbHandler eeMemNullHandler;
vtlbHandler eeMemFallbackHandler;
vtlbHandler eeMemCdvdHandler;
vtlbHandler eeMemPage18Handler;
vtlbHandler eeMemPage1AHandler;
vtlbHandler eeMemDev9Handler;
vtlbHandler eeMemSpu2Handler;
vtlbHandler eeMemVu0MicroHandler;
vtlbHandler eeMemVu1MicroHandler;
vtlbHandler eeMemVu1DataHandler;
vtlbHandler eeMemIopRamHandler;
vtlbHandler eeMemIopHwHandler;
vtlbHandler eeMemIopHwPageHandler[3];
vtlbHandler eeMemHwPageHandler[16] = {
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
	(vtlbHandler)-1,
};
vtlbHandler eeMemGsHandler = (vtlbHandler)-1;
vtlbHandler eeMemGsPage0Handler = (vtlbHandler)-1;
vtlbHandler eeMemGsPage1Handler = (vtlbHandler)-1;

namespace
{
	constexpr uint32_t Page64K = 0x10000;

	// Registration order decides the ids, so inserting a family in the middle renumbers the ones
	// after it. Reset calls this after vtlbInit and before eeMemMapPhysical, which maps pages to
	// the ids set here.
	void eeMemRegisterHandlers()
	{
		eeMemNullHandler = eeMemRegister(eeMemNullHandlers);
		eeMemFallbackHandler = eeMemRegister(eeMemFallbackHandlers);
		eeMemCdvdHandler = eeMemRegister(eeMemCdvdHandlers);
		eeMemPage18Handler = eeMemRegister(eeMemPage18Handlers);
		eeMemPage1AHandler = eeMemRegister(eeMemPage1AHandlers);
		eeMemDev9Handler = eeMemRegister(eeMemDev9Handlers);
		eeMemSpu2Handler = eeMemRegister(eeMemSpu2Handlers);
		eeMemVu0MicroHandler = eeMemRegister(eeMemVu0MicroHandlers);
		eeMemVu1MicroHandler = eeMemRegister(eeMemVu1MicroHandlers);
		eeMemVu1DataHandler = eeMemRegister(eeMemVu1DataHandlers);
		eeMemIopHwHandler = eeMemRegister(eeMemIopHwHandlers);
		for (unsigned i = 0; i < 3; ++i)
			eeMemIopHwPageHandler[i] = eeMemRegister(eeMemIopHwPageHandlers[i]);
		for (unsigned page = 0; page < 0xF; ++page)
			eeMemHwPageHandler[page] = eeMemRegister(eeMemHwPageHandlers[page]);
		// Page 0xF only takes its id here. The next call fills in the functions, because its 16-
		// and 32-bit readers depend on the settings.
		eeMemHwPageHandler[0xF] = vtlbNewHandler();
		eeMemRebindSpeedhackHandlers();
		eeMemGsHandler = eeMemRegister(eeMemGsHandlers);
		eeMemGsPage0Handler = eeMemRegister(eeMemGsPage0Handlers);
		eeMemGsPage1Handler = eeMemRegister(eeMemGsPage1Handlers);
		// Last, so that the ids before it keep their numbers.
		eeMemIopRamHandler = eeMemRegister(eeMemIopRamHandlers);
	}

	// A later mapping replaces an earlier one over the same pages, so the wide windows come first
	// and the single pages that differ from them follow.
	void eeMemMapPhysical()
	{
		vtlbMapBlock(eeMemBase->Main, 0x00000000, sizeof(eeMemBase->Main));
		// RAM ends at 0x01FFFFFF; the next 0x0E000000 bytes, up to 0x0FFFFFFF, read as zero and
		// ignore writes.
		vtlbMapHandler(eeMemNullHandler, 0x02000000, 0x0E000000);

		vtlbMapBlock(eeMemBase->ROM, 0x1FC00000, sizeof(eeMemBase->ROM));
		vtlbMapBlock(eeMemBase->ROM1, 0x1E000000, sizeof(eeMemBase->ROM1));
		vtlbMapBlock(eeMemBase->ROM2, 0x1E400000, sizeof(eeMemBase->ROM2));
		// Starts exactly where ROM1 ends: 0x1E000000 + 0x40000 = 0x1E040000.
		vtlbMapBlock(eeMemBase->EROM, 0x1E040000, sizeof(eeMemBase->EROM));

		// The 8 MB window shows IOP RAM mirrored, never what lies past the
		// IOP reserve; its stores reach the IOP CPU's translated code.
		vtlbMapHandler(iopMem ? eeMemIopRamHandler : eeMemNullHandler, 0x1C000000, 0x800000);

		vtlbMapHandler(eeMemDev9Handler, 0x14000000, Page64K);
		vtlbMapHandler(eeMemPage18Handler, 0x18000000, Page64K);
		vtlbMapHandler(eeMemPage1AHandler, 0x1A000000, Page64K);
		vtlbMapHandler(eeMemGsHandler, 0x12000000, Page64K);
		vtlbMapHandler(eeMemSpu2Handler, 0x1F000000, Page64K);
		vtlbMapHandler(eeMemCdvdHandler, 0x1F400000, Page64K);
		vtlbMapHandler(eeMemIopHwHandler, 0x1F800000, Page64K);
		vtlbMapHandler(eeMemSpu2Handler, 0x1F900000, Page64K);

		for (unsigned page = 0; page < 16; ++page)
			vtlbMapHandler(eeMemHwPageHandler[page], EeHwBase + page * VtlbPageSize, VtlbPageSize);

		// These two pages lie inside the 64 KB window given to eeMemGsHandler above; mapped before
		// it, they would be overwritten.
		vtlbMapHandler(eeMemGsPage0Handler, 0x12000000, VtlbPageSize);
		vtlbMapHandler(eeMemGsPage1Handler, 0x12001000, VtlbPageSize);
		vtlbMapHandler(eeMemIopHwPageHandler[0], 0x1F801000, VtlbPageSize);
		vtlbMapHandler(eeMemIopHwPageHandler[1], 0x1F803000, VtlbPageSize);
		vtlbMapHandler(eeMemIopHwPageHandler[2], 0x1F808000, VtlbPageSize);

		vtlbMapHandler(eeMemVu0MicroHandler, 0x11000000, 0x4000);
		vtlbMapHandler(eeMemVu1MicroHandler, 0x11008000, 0x4000);
		// VU0 data memory needs no handler, so it is mapped directly and repeats every
		// Vu0MemorySize bytes through the 16 KB window. VU1 data goes through a handler, as its
		// accesses may have to involve the MTVU thread.
		if (VU0.dataMemory)
			vtlbMapBlock(VU0.dataMemory, 0x11004000, 0x4000, Vu0MemorySize);
		else
			vtlbMapHandler(eeMemNullHandler, 0x11004000, 0x4000);
		vtlbMapHandler(eeMemVu1DataHandler, 0x1100C000, 0x4000);
	}

	// Three 512 MB views share one physical range: 0x00100000, 0x80100000 and 0xA0100000 all reach
	// physical 0x00100000. The space from 0x20000000 to 0x7FFFFFFF starts unmapped.
	void eeMemMapVirtual()
	{
		vtlbMapVirtual(0x80000000, 0x00000000, 0x20000000);
		vtlbMapVirtual(0xA0000000, 0x00000000, 0x20000000);
		vtlbMapVirtual(0x00000000, 0x00000000, 0x20000000);
		vtlbUnmapVirtual(0x20000000, 0x60000000);
	}
} // namespace

void eeMemRebindSpeedhackHandlers()
{
	const vtlbHandler id = eeMemHwPageHandler[0xF];
	if (id == (vtlbHandler)-1)
		return;
	// Works on a fresh copy of the constant set, so turning the speed hack off brings the ordinary
	// readers back.
	EeMemHandlerSet set = eeMemHwPageHandlers[0xF];
	if (EmuConfig.Speedhacks.IntcStat)
	{
		set.r16 = eeHwRead16IntcStat;
		set.r32 = eeHwRead32IntcStat;
	}
	eeMemReassign(id, set);
}

void vtlbRebindGsHandlers()
{
	// Testing one id is enough, since the three GS ids are registered together.
	if (eeMemGsHandler == (vtlbHandler)-1)
		return;
	eeMemReassign(eeMemGsHandler, eeMemGsHandlers);
	eeMemReassign(eeMemGsPage0Handler, eeMemGsPage0Handlers);
	eeMemReassign(eeMemGsPage1Handler, eeMemGsPage1Handlers);
}

// --------------------------------------------------------------------------------------
//  EeMemoryReserve
// --------------------------------------------------------------------------------------
EeMemoryReserve::EeMemoryReserve()
	: _parent(L"EE Main Memory", sizeof(EeMemoryLayout))
{
}

EeMemoryReserve::~EeMemoryReserve()
{
	Release();
}

void* EeMemoryReserve::Reserve(void* hint)
{
	return _parent::Reserve(hint);
}

void EeMemoryReserve::Release()
{
	// The listener goes while the memory it watches still exists. Nulling the pointer lets a later
	// Reset create a new one.
	delete m_codePageListener;
	m_codePageListener = nullptr;
	_parent::Release();
	eeMemBase = nullptr;
}

void EeMemoryReserve::Commit()
{
	_parent::Commit();
	eeMemBase = static_cast<EeMemoryLayout*>(m_reserve.GetPtr());
}

void EeMemoryReserve::Reset()
{
	// Created on the first reset only; later resets reuse it until Release deletes it.
	if (!m_codePageListener)
	{
		InstallPageFaultSource();
		m_codePageListener = new RecompiledCodePageListener();
	}
	// Zeroing must not fault on pages still protected from the last run.
	eeResetCodePageProtection();

	_parent::Reset();

	vtlbAllocVirtualMap();
	vtlbInit();
	// The handlers must exist before the physical map names them, and the virtual map is laid over
	// the physical one.
	eeMemRegisterHandlers();
	eeMemMapPhysical();
	eeMemMapVirtual();

	// Must come after the parent's Reset, which would zero the ROM areas again. If it throws, the
	// maps are already in place.
	LoadBiosImage();
}

void EeMemoryReserve::Decommit()
{
	_parent::Decommit();
	// The listener outlives a decommit, but ignores faults while this pointer is null.
	eeMemBase = nullptr;
}

void EeMemoryReserve::SetBaseAddress(void* base)
{
	_parent::SetBaseAddress(base);
}

// --------------------------------------------------------------------------------------
//  Helpers of the EE hardware handlers
// --------------------------------------------------------------------------------------
void zeroExtend32To128(EeReg128* dest, uint32_t value)
{
	dest->UL[0] = value;
	dest->UL[1] = 0;
	dest->UL[2] = 0;
	dest->UL[3] = 0;
}

void ipuSetBusy()
{
	// The word at +4 is the upper half of the 64-bit register, so this sets bit 63 and clears bits
	// 32 to 62.
	eeHwReg32(IPU_CMD + 4) = 0x80000000;
	eeHwReg32(IPU_TOP + 4) = 0x80000000;
}
