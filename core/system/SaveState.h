#pragma once

// The machine's savestate layout, over the stream of
// savestate/SaveStateStream.h. FreezeAll lays out the whole machine: the memory blocks (no tag), the
// "BIOS" section, the internal-structure sections of every unit in a fixed
// order, then one "Plugin:<name>" section per plug-in.

#include "savestate/SaveStateStream.h"

// The bytes FreezeMainMemory moves, in its order.
constexpr int SaveStateMainMemoryBytes = 0x2000000 + 0x4000 + 0x10000 + 0x200000 + 0x10000;
constexpr int SaveStateVuMemoryBytes = 0x1000 + 0x1000 + 0x4000 + 0x4000;

// The BIOS description is stored as narrow text in a field of this many bytes.
constexpr int SaveStateBiosDescriptionBytes = 256;

// The machine's layout over a stream (SaveStateStreamWriter or
// SaveStateStreamReader), in the order FreezeAll runs it.
template <class Stream>
class SaveStateLayout : public Stream
{
public:
	using Stream::Stream;

	// The whole machine: main memory, BIOS identity, internal structures,
	// plug-ins. The writer grows its buffer by 8 MiB up front.
	void FreezeAll();
	void FreezeMainMemory();
	void FreezeBios();
	void FreezeInternals();
	void FreezePlugins();
};

extern template class SaveStateLayout<SaveStateStreamWriter>;
extern template class SaveStateLayout<SaveStateStreamReader>;

using SaveStateWriter = SaveStateLayout<SaveStateStreamWriter>;
using SaveStateReader = SaveStateLayout<SaveStateStreamReader>;
