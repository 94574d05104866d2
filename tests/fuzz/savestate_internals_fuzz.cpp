// The internal-structures block of a savestate, as FreezeAll's reader takes
// it: any bytes are loaded as the "BIOS" section, the unit sections and the
// plug-in sections, then the EE interpreter runs a few thousand steps of the
// restored machine (its event tests reach every restored unit). A load may
// fail with its error; nothing may crash, hang or read past the block.
//
// Seeds: the block of a reset machine and of one that ran a guest program.

#include "ee/R5900CpuException.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900Interpreter.h"
#include "system/SaveState.h"

#include "fuzz/FuzzInputFile.h"
#include "support/SaveStateMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
	constexpr unsigned StepsAfterLoad = 2000;

	void RunRestoredMachine()
	{
		for (unsigned i = 0; i < StepsAfterLoad; ++i)
		{
			try
			{
				eeExecOne();
			}
			catch (const BaseR5900Exception&)
			{
				return;
			}
		}
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KvFuzz::SilenceConsole();
	static KvTest::SaveStateMachine machine(false);
	// Every run starts from the reset machine's units and registers (memory
	// keeps what earlier runs wrote: restoring 35 MB each time would cost more
	// than the run).
	static VmStateBuffer baseline(L"fuzz baseline");
	if (baseline.GetSize() == 0)
	{
		SaveStateWriter writer(baseline);
		writer.FreezeBios();
		writer.FreezeInternals();
	}
	{
		SaveStateReader reader(baseline);
		reader.FreezeBios();
		reader.FreezeInternals();
	}

	VmStateBuffer buffer(int(size), L"fuzz internals");
	if (size)
		std::memcpy(buffer.GetPtr(), data, size);
	try
	{
		SaveStateReader reader(buffer);
		reader.FreezeBios();
		reader.FreezeInternals();
		reader.FreezePlugins();
	}
	catch (const Exception::BaseException&)
	{
		return 0;
	}
	RunRestoredMachine();
	return 0;
}
