#pragma once

// The EE's physical and virtual address space: the "EE Main Memory" reserve
// (RAM, scratch pad, boot ROMs) and, rebuilt at every EE memory reset, the
// handlers of every device page the EE can reach and the maps onto them.

#include "memory/vtlb.h"

#include <cstdint>
#include <wx/filename.h>

struct EeMemoryLayout
{
	uint8_t Main[0x2000000];     // EE RAM, 32 MB
	uint8_t Scratch[0x4000];     // scratch pad, 16 KB
	uint8_t ROM[0x400000];       // boot ROM, 4 MB
	uint8_t ROM1[0x40000];       // 256 KB
	uint8_t ROM2[0x80000];       // 512 KB
	uint8_t EROM[0x1C0000];      // 1.75 MB
	uint8_t ZeroRead[0x100000];  // DMA reads beyond RAM come from here
	uint8_t ZeroWrite[0x100000]; // DMA writes beyond RAM go here
};
static_assert(offsetof(EeMemoryLayout, Scratch) == 0x2000000, "layout");
static_assert(offsetof(EeMemoryLayout, ROM) == 0x2004000, "layout");
static_assert(offsetof(EeMemoryLayout, ROM1) == 0x2404000, "layout");
static_assert(offsetof(EeMemoryLayout, ROM2) == 0x2444000, "layout");
static_assert(offsetof(EeMemoryLayout, EROM) == 0x24C4000, "layout");
static_assert(offsetof(EeMemoryLayout, ZeroRead) == 0x2684000, "layout");
static_assert(offsetof(EeMemoryLayout, ZeroWrite) == 0x2784000, "layout");
static_assert(sizeof(EeMemoryLayout) == 0x2884000, "layout");

constexpr uint32_t EeRamSize = sizeof(EeMemoryLayout::Main);

// Null while the reserve is not committed.
extern EeMemoryLayout* eeMemBase;

// Where the VM host memory reserves it.
constexpr uintptr_t EeMemoryPreferredBase = 0x20000000;

// --------------------------------------------------------------------------------------
//  Handler ids (5-37 after every reset)
// --------------------------------------------------------------------------------------
extern vtlbHandler eeMemNullHandler;         // 0x02000000-0x0FFFFFFF
extern vtlbHandler eeMemFallbackHandler;     // registered, never mapped
extern vtlbHandler eeMemCdvdHandler;         // 0x1F400000
extern vtlbHandler eeMemPage18Handler;       // 0x18000000
extern vtlbHandler eeMemPage1AHandler;       // 0x1A000000
extern vtlbHandler eeMemDev9Handler;         // 0x14000000
extern vtlbHandler eeMemSpu2Handler;         // 0x1F000000 and 0x1F900000
extern vtlbHandler eeMemVu0MicroHandler;     // 0x11000000-0x11003FFF
extern vtlbHandler eeMemVu1MicroHandler;     // 0x11008000-0x1100BFFF
extern vtlbHandler eeMemVu1DataHandler;      // 0x1100C000-0x1100FFFF
extern vtlbHandler eeMemIopRamHandler;       // 0x1C000000: the 8 MB window onto IOP RAM
extern vtlbHandler eeMemIopHwHandler;        // 0x1F800000, but for the three pages below
extern vtlbHandler eeMemIopHwPageHandler[3]; // 0x1F801000, 0x1F803000, 0x1F808000
// Indexed by page 0x0-0xF of 0x10000000; -1 until the first reset.
extern vtlbHandler eeMemHwPageHandler[16];
extern vtlbHandler eeMemGsHandler;      // 0x12000000, but for the two pages below
extern vtlbHandler eeMemGsPage0Handler; // 0x12000000-0x12000FFF
extern vtlbHandler eeMemGsPage1Handler; // 0x12001000-0x12001FFF

// (Re)binds page 0xF of the EE hardware: its 16- and 32-bit readers follow
// the IntcStat speed hack. Nothing happens before the first reset.
void eeMemRebindSpeedhackHandlers();
// Re-installs the GS register handlers (after a settings change). Nothing
// happens before the first reset.
void vtlbRebindGsHandlers();

// --------------------------------------------------------------------------------------
//  EeMemoryReserve
// --------------------------------------------------------------------------------------
class RecompiledCodePageListener;

class EeMemoryReserve : public VtlbMemoryReserve
{
	typedef VtlbMemoryReserve _parent;

public:
	EeMemoryReserve();
	~EeMemoryReserve() override;

	void* Reserve(void* hint) override;
	void Release() override;
	void Commit() override;
	// The EE memory reset: commit and zero, vtlbInit, handlers 5-37, the
	// physical and virtual maps, then the BIOS.
	void Reset() override;
	void Decommit() override;
	void SetBaseAddress(void* base) override;

protected:
	RecompiledCodePageListener* m_codePageListener = nullptr;
};

// --------------------------------------------------------------------------------------
//  Helpers of the EE hardware handlers
// --------------------------------------------------------------------------------------
// {value, 0, 0, 0} into a quadword buffer.
void zeroExtend32To128(EeReg128* dest, uint32_t value);
// Sets the busy words of IPU_CMD and IPU_TOP.
void ipuSetBusy();

// --------------------------------------------------------------------------------------
//  BIOS
// --------------------------------------------------------------------------------------
// The BIOS file the next reset loads. Empty: EmuConfig.BiosFilename.
extern wxFileName eeBiosPathOverride;

// Copies the configured BIOS file into ROM, checksums and identifies it
// (system/BiosImage.h), and loads the modules beside it ("<image>.rom1" or
// "<stem>.rom1", the same for rom2 and erom) into ROM1, ROM2 and EROM; a
// missing module is reported and skipped. With no BIOS named at all the ROM
// areas stay zero and the result is false. A named file that is missing,
// empty, unreadable or holds no ROM directory with a "ROMVER" entry throws
// Exception::BiosLoadFailed.
bool LoadBiosImage();
