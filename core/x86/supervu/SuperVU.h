#pragma once

// SuperVU, the older recompiler of the vector units' micro programs: its two
// CPU providers, the per-unit tables that hold everything compiled, each
// unit's code reserve, and the ways compiled code is thrown away (reset of a
// unit, a full cache, shutdown). Every table is a pair indexed by the unit.

#include "vu/VUmicro.h"

#include <cstdint>
#include <list>
#include <vector>

class RecompiledCodeReserve;

// One stretch of micro memory a function was compiled from, with a copy of
// its bytes as they were then.
struct SuperVuSourceSpan
{
	uint16_t offset;
	uint16_t length;
	uint8_t* snapshot; // `length` bytes, owned by the function
};

// The compiled form of the micro program that starts at one pc of one unit.
struct SuperVuFunction
{
	uint32_t entryPc = 0;
	void* codeEntry = nullptr;
	std::vector<SuperVuSourceSpan> sourceSpans;

	SuperVuFunction() = default;
	~SuperVuFunction();
	SuperVuFunction(const SuperVuFunction&) = delete;
	SuperVuFunction& operator=(const SuperVuFunction&) = delete;

	// Records a span with a copy of micro memory's bytes [offset, offset + length).
	void AddSpan(const uint8_t* micro, uint32_t offset, uint32_t length);
};

using SuperVuFunctionList = std::list<SuperVuFunction*>;

constexpr uint32_t SvuCodeReserveSize = 0x800000;
constexpr uintptr_t SvuCodeReserveBase[2] = {0x0E800000, 0x0F000000};
constexpr uintptr_t SvuCodeReserveBound = 0x10000000;
constexpr uint32_t SvuCacheHeadroom = 0x40000; // room a program's code may need
constexpr uint32_t SvuFlagSlotPoolSize = 16384;

// The unit's micro memory in bytes and in pc slots (one per 8-byte pair).
inline uint32_t svuMicroMemSize(unsigned unit)
{
	return unit ? Vu1MemorySize : Vu0MemorySize;
}
inline uint32_t svuPcSlots(unsigned unit)
{
	return svuMicroMemSize(unit) / 8;
}

struct SuperVuBlock;

extern RecompiledCodeReserve* svuCodeReserve[2];
extern uint8_t* svuCodeWritePtr[2];
extern SuperVuFunction** svuFunctionByPc[2];
extern SuperVuBlock** svuBlockByPc[2];
extern SuperVuFunctionList* svuCachedByPc[2];
extern SuperVuFunctionList svuLiveFunctions[2];
extern uint8_t* svuFlagSlotPool[2];
extern uint8_t* svuFlagSlotNext[2];
extern uint32_t svuVu0CycleBudget;

// Reserves the unit's 8 MB of code space below 256 MB (at its fixed address
// when free). Throws Exception::VirtualMemoryMapConflict when nothing fits.
void svuReserve(unsigned unit);
// Empties every table of the unit and, with a reserve, the code cache.
void svuResetLists(unsigned unit);
// Frees everything of the unit, its reserve included.
void svuShutdown(unsigned unit);
// A zeroed 4-byte flag cell from the unit's pool; null when the pool is
// used up (or absent), which the compiler answers by resetting the lists.
uint32_t* svuTakeFlagCell(unsigned unit);
// Whether the unit's reserve still has the room a program may need.
bool svuCacheHasRoom(unsigned unit);
// Before a program of the unit is compiled: with less than 256 KB left in the
// unit's reserve, both units are reset. True when that happened.
bool svuEnsureCacheSpace(unsigned unit);

// Both units share one implementation; only the unit index differs.
class SuperVuRecompiler : public BaseVuCpuProvider
{
public:
	explicit SuperVuRecompiler(uint32_t unit)
		: BaseVuCpuProvider(unit, false)
	{
	}

	const char* GetShortName() const override;
	wxString GetLongName() const override;
	void Reserve() override;
	void Shutdown() override;
	void Reset() override;
	void Execute(uint32_t cycles) override;
	void Step() override {}
	void Clear(uint32_t address, uint32_t size) override;
	uint32_t GetCacheReserve() const override { return 8; }
	void SetCacheReserve(uint32_t) override {}
	void ResumeXGkick() override;
	bool MayRunOnVu1Thread() const override { return false; }
};

class SuperVU0Recompiler : public SuperVuRecompiler
{
public:
	SuperVU0Recompiler()
		: SuperVuRecompiler(0)
	{
	}
};

class SuperVU1Recompiler : public SuperVuRecompiler
{
public:
	SuperVU1Recompiler()
		: SuperVuRecompiler(1)
	{
	}
};
