#pragma once

// A reader over a complete savestate copy, as the core thread loads one
// into the machine: the freeze steps of the savestate streams, run in the
// order the copy was written (main memory, BIOS identity, internal
// structures, plug-ins). Each step throws Exception::SaveStateLoadError on a
// copy that is short or corrupt.
class StateCopyReader
{
public:
	virtual ~StateCopyReader() = default;

	virtual void FreezeMainMemory() = 0;
	virtual void FreezeBios() = 0;
	virtual void FreezeInternals() = 0;
	virtual void FreezePlugins() = 0;
};
