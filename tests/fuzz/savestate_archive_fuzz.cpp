// A savestate file as a slot load reads it: any bytes are opened as the zip
// archive and loaded (version check, entry walk, memory and plug-in entries,
// internal structures). A load may fail with its error; nothing may crash.
//
// Seeds: archives made from two real saved states with their memory entries
// cut to their first bytes (a load takes them partially; one keeps the
// scratch pad and VU0 data whole), and a version entry alone.

#include "system/ZippedSaveState.h"

#include "fuzz/FuzzInputFile.h"
#include "support/SaveStateMachine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KvFuzz::SilenceConsole();
	static KvTest::SaveStateMachine machine(false);
	static KvFuzz::InputFolder folder;
	const std::string file = folder.Write("input.ksv", data, size);
	try
	{
		SysExecEvent_UnzipFromDisk(wxString::FromUTF8(file.c_str())).InvokeEvent();
	}
	catch (const Exception::BaseException&)
	{
	}
	return 0;
}
