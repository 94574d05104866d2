// The unpack units: the partial-data buffer, the program cache, compiling
// and running a program, and the fall-back to the interpreter loops.

#include "vif/newVif.h"

#include "vif/VifHw.h"
#include "vif/VifUnpack.h"
#include "vif/newVif_UnpackSSE.h"
#include "vu/MTVU.h"
#include "x86/RecompiledCodeReserve.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "x86emitter/CpuDetect.h"
#include "x86emitter/xWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Turns a complete UNPACK into writes to VU data memory by running machine code that is compiled
// per key and cached per VIF. nVifUnpackDynarec zero-pads the data, builds the key in
// unit.program, then looks it up and compiles on a miss until a cached program is found. An unpack
// that cannot be compiled, or whose writes would pass the end of VU memory, goes to an interpreter
// loop instead. The code reserve, the buckets and writePtr belong together: a reset empties them
// as one, and it must follow the reserve before programs can run.
nVifUnit nVif[2];

uint32_t nVifUnit::Append(const void* data, uint32_t bytes)
{
	// The space left bounds the copy: with 4000 bytes held, a block of 200 has 96 taken, and the
	// return value tells the caller that 104 remain.
	const uint32_t taken = std::min(bytes, nVifBufferSize - std::min(bufferBytes, nVifBufferSize));
	std::memcpy(buffer + bufferBytes, data, taken);
	bufferBytes += taken;
	// The zeros follow the end of the data, so an element load reading past the last byte does not
	// pick up bytes of an earlier unpack.
	std::memset(buffer + bufferBytes, 0, nVifBufferSlack);
	return taken;
}

void nVifUnit::Clear()
{
	std::memset(buffer, 0, sizeof(buffer));
	bufferBytes = 0;
}

// --------------------------------------------------------------------------------------
//  HashBucket
// --------------------------------------------------------------------------------------
bool nVifProgram::SameKey(const nVifProgram& other) const
{
	// The 12 bytes include reserved, which therefore has to be zeroed in a key or equal keys would
	// not match. entry lies behind them and takes no part.
	return std::memcmp(this, &other, 12) == 0;
}

HashBucket::HashBucket()
{
	std::memset(m_buckets, 0, sizeof(m_buckets));
}

HashBucket::~HashBucket()
{
	Clear();
}

const nVifProgram* HashBucket::Find(const nVifProgram& key) const
{
	// Bucket() covers only NUM and the unpack type, so keys that differ in mode, cycle, mask or
	// alignment share a chain and are told apart by SameKey.
	const Chain& chain = m_buckets[key.Bucket() % BucketCount];
	for (int i = 0; i < chain.count; ++i)
		if (chain.programs[i].SameKey(key))
			return &chain.programs[i];
	return nullptr;
}

void HashBucket::Add(const nVifProgram& program)
{
	Chain& chain = m_buckets[program.Bucket() % BucketCount];
	void* grown = nullptr;
	// The old array is freed only after the new one is filled, so a failed allocation leaves the
	// chain intact. After a successful Add, pointers from an earlier Find into this chain are
	// dangling.
	if (posix_memalign(&grown, 16, sizeof(nVifProgram) * (chain.count + 1)) != 0 || !grown)
		throw Exception::OutOfMemory(FormatText(L"HashBucket Chain (bucket size=%d)", chain.count + 1));
	nVifProgram* programs = static_cast<nVifProgram*>(grown);
	if (chain.count)
		std::memcpy(programs, chain.programs, sizeof(nVifProgram) * chain.count);
	programs[chain.count] = program;
	std::free(chain.programs);
	chain.programs = programs;
	chain.count += 1;
}

void HashBucket::Clear()
{
	// Most chains are empty: a reset then costs no call per bucket.
	for (Chain& chain : m_buckets)
	{
		if (chain.programs == nullptr)
			continue;
		std::free(chain.programs);
		chain.programs = nullptr;
		chain.count = 0;
	}
}

// --------------------------------------------------------------------------------------
//  Reserve, reset, release
// --------------------------------------------------------------------------------------
void nVifDynarecReserve(unsigned vif)
{
	nVifUnit& unit = nVif[vif & 1];
	if (unit.codeReserve)
		return;
	HostCpuCaps.Identify();
	unit.codeReserve = new RecompiledCodeReserve(FormatText(L"VIF%u Unpack Recompiler Cache", vif & 1), 0);
	unit.codeReserve->Reserve(size_t(unit.cacheSizeMB) << 20, (void*)(uintptr_t)((vif & 1) ? 0x38000000 : 0x36000000));
	// A unit left without a mapping unpacks through the interpreter loops.
	unit.codeReserve->ThrowIfNotMapped();
}

void nVifDynarecReset(unsigned vif)
{
	nVifUnit& unit = nVif[vif & 1];
	// The records hold addresses inside the code reserve, so they must be dropped whenever the
	// code is.
	if (!unit.buckets)
		unit.buckets = new HashBucket;
	else
		unit.buckets->Clear();
	unit.writePtr = nullptr;
	if (unit.codeReserve)
	{
		unit.codeReserve->Reset();
		unit.writePtr = static_cast<uint8_t*>(unit.codeReserve->GetPtr());
	}
}

void nVifDynarecRelease(unsigned vif)
{
	nVifUnit& unit = nVif[vif & 1];
	if (unit.codeReserve)
		unit.codeReserve->Reset();
	delete unit.buckets;
	unit.buckets = nullptr;
	delete unit.codeReserve;
	unit.codeReserve = nullptr;
	unit.writePtr = nullptr;
}

// --------------------------------------------------------------------------------------
//  Running an unpack
// --------------------------------------------------------------------------------------
namespace
{
	bool nVifIsFilling(const VifRegisters& regs) { return regs.cycle.cl < regs.cycle.wl; }

	void nVifBuildKey(nVifUnit& unit, const VifState& state, const VifRegisters& regs)
	{
		nVifProgram& key = unit.program;
		const uint32_t command = state.command & 0x1F;
		key.num = (uint8_t)regs.num;
		key.unpackType = (uint8_t)(((state.unsignedFlag ? 1 : 0) << 5) | command);
		key.mode = (uint8_t)regs.mode;
		key.cl = regs.cycle.cl;
		// A MASK that the unpack does not use is stored as 0, so that unpacks differing only in it
		// share one program.
		key.mask = (nVifIsFilling(regs) || (command & 0x10)) ? regs.mask : 0;
		key.wl = regs.cycle.wl;
		key.aligned = (uint8_t)(state.blockWords & 1);
		key.reserved[0] = key.reserved[1] = 0;
	}

	// The bytes from the first quadword written to the end of the last.
	uint32_t nVifExtent(const VifRegisters& regs)
	{
		const uint32_t n = (regs.num & 0xFF) ? (regs.num & 0xFF) : 256;
		const uint32_t cl = regs.cycle.cl, wl = regs.cycle.wl;
		if (cl < wl || (cl == 0 && wl == 0))
			return 16 * n;
		// Each full group of WL writes but the last is followed by a gap of CL - WL. With n = 5,
		// CL = 4, WL = 2 the writes land on quadwords 0, 1, 4, 5 and 8: 5 + 2 * 2 = 9 quadwords,
		// 144 bytes.
		return 16 * (n + ((n - 1) / wl) * (cl - wl));
	}

	void nVifCheckCacheLimit(unsigned vif)
	{
		nVifUnit& unit = nVif[vif];
		uint8_t* const start = static_cast<uint8_t*>(unit.codeReserve->GetPtr());
		uint8_t* const end = start + unit.codeReserve->GetReserveSizeInBytes();
		// Checked after each compile, so the next program starts with at least 256 KB ahead of it.
		// The reset also discards the program just compiled; the loop in nVifUnpackDynarec then
		// misses again and recompiles it at the start of the reserve.
		if (unit.writePtr > end - 0x40000)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn("nVif Recompiler Cache Reset! [0x%08X > 0x%08X]", (uint32_t)(uintptr_t)unit.writePtr,
					(uint32_t)(uintptr_t)end);
			nVifDynarecReset(vif);
		}
	}

	void nVifCompile(unsigned vif)
	{
		nVifUnit& unit = nVif[vif];
		xWritePtr = unit.writePtr;
		if (!HostCpuCaps.Has(CpuFeature_SSSE3))
			xWritePtr = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(xWritePtr) + 15) & ~uintptr_t(15));
		unit.program.entry = xWritePtr;
		// Add copies the record, so entry has to be set before it. If Add throws, no code has been
		// emitted and writePtr has not moved.
		unit.buckets->Add(unit.program);
		{
			VifUnpackSSE_Dynarec generator(unit, unit.program);
			generator.CompileProgram();
		}
		unit.writePtr = xWritePtr;
		nVifCheckCacheLimit(vif);
	}

	bool nVifRunCachedProgram(unsigned vif, const uint8_t* source, uint32_t sourceBytes)
	{
		nVifUnit& unit = nVif[vif];
		const nVifProgram* found = unit.buckets->Find(unit.program);
		if (!found)
			return false;
		const VifState& state = vifUnpackState(vif);
		const VifRegisters& regs = vifUnpackRegs(vif);
		uint8_t* const mem = vifVuDataMemory(vif);
		uint8_t* const dest = mem ? mem + (state.dataAddress & (vif ? 0x3FF0 : 0xFF0)) : nullptr;
		// A program addresses memory in a straight line from dest, so it runs only when its last
		// quadword ends inside VU memory. Both branches handle the unpack, hence the common true.
		if (dest && dest + nVifExtent(regs) <= mem + vifVuMemorySize(vif))
			reinterpret_cast<VifUnpackSseFn>(found->entry)(dest, source);
		else
			vifUnpackLoopFor(vif, regs)(source, sourceBytes);
		return true;
	}
} // namespace

void nVifUnpackDynarec(unsigned vif, const uint8_t* source, uint32_t sourceBytes)
{
	vif &= 1;
	nVifUnit& unit = nVif[vif];
	const VifState& state = vifUnpackState(vif);
	VifRegisters& regs = vifUnpackRegs(vif);

	// Loads may read up to 16 bytes from an element: past the data they read zeros.
	sourceBytes = std::min(sourceBytes, nVifBufferSize);
	// Data in buffer already have zeros behind them from Append; anything else is copied, so that
	// wide loads do not read beyond the caller's block.
	if (source != unit.buffer)
	{
		std::memcpy(unit.staging, source, sourceBytes);
		std::memset(unit.staging + sourceBytes, 0, sizeof(unit.staging) - sourceBytes);
		source = unit.staging;
	}

	// Without a code cache (or for formats that have no element) the interpreter loop writes it.
	const bool reserved = unit.codeReserve && unit.codeReserve->GetPtr() && unit.buckets && unit.writePtr;
	// WL = 0 with a non-zero CL must not get further: nVifExtent would divide by zero, and
	// CompileProgram would step over gaps forever without writing anything.
	if (!reserved || vifUnpackElementSize[state.command & 0x0F] == 0 || (regs.cycle.wl == 0 && regs.cycle.cl != 0))
	{
		vifUnpackLoopFor(vif, regs)(source, sourceBytes);
		return;
	}
	// VIF1 programs address the VIF1 state of the thread they were compiled for.
	if (vif == 1 && unit.compiledForVuThread != MtvuThread::IsInUse())
	{
		nVifDynarecReset(1);
		unit.compiledForVuThread = MtvuThread::IsInUse();
	}

	nVifBuildKey(unit, state, regs);
	while (!nVifRunCachedProgram(vif, source, sourceBytes))
	{
		const int count = unit.buckets->Count(unit.program.Bucket());
		if (count > 3 && DevConsoleEnabled)
			DevConsole.Warning("recVifUnpk: Bucket 0x%04x has %d micro-programs", unit.program.Bucket(), count);
		nVifCompile(vif);
	}
	regs.num = 0;
}
