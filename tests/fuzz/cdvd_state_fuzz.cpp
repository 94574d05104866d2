// The CDVD drive's savestate section: any bytes as the start of the "cdvd"
// section are loaded, then the drive is driven through its registers and
// its two IOP events by the rest of the input, against a source that
// answers each read with data, an error or "not ready".
//
// Input: the first bytes, as many as the drive's record holds, are the
// section's start (the whole record); after them, two bytes
// per step: a register byte (0xF0 and up: fire event 19, 0xE0-0xEF: fire
// event 5, else bit 6 set: write offset bits 0-5, clear: read them) and a
// value, which also picks the source's next answer (0xFE: "not ready", slow).
// The S-commands' NVM and MEC files live in the entry's own folder.

#include "cdvd/Cdvd.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdSource.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include "fuzz/FuzzInputFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
	int32_t nextAnswer = 0;

	int32_t KV_PLUGIN_CALL fuzzReadTrack(uint32_t, int32_t) { return nextAnswer == 1 ? -1 : 0; }
	int32_t KV_PLUGIN_CALL fuzzGetBuffer2(uint8_t* dest)
	{
		std::memset(dest, 0xA5, 2352);
		return nextAnswer == 2 ? -2 : nextAnswer == 1 ? -1
													  : 0;
	}
	int32_t KV_PLUGIN_CALL fuzzGetDualInfo(int32_t* type, uint32_t* start)
	{
		*type = nextAnswer;
		*start = 0x100;
		return 0;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static CdvdSourceTable source = [] {
		CdvdSourceTable t{};
		t.readTrack = fuzzReadTrack;
		t.getBuffer2 = fuzzGetBuffer2;
		t.getDualInfo = fuzzGetDualInfo;
		return t;
	}();
	static const bool filesInFolder = [] {
		EmuConfig.BiosFilename = wxFileName(wxString::FromUTF8(KvFuzz::Folder().File("bios.bin")));
		return true;
	}();
	(void)filesInFolder;
	KvFuzz::SilenceConsole();
	cdvdCurrentSource = &source;
	nextAnswer = 0;

	constexpr size_t StatePart = sizeof(CdvdState);
	VmStateBuffer buffer(L"cdvd fuzz");
	{
		SaveStateWriter writer(buffer);
		cdvdReset();
		cdvdFreeze(writer);
	}
	std::memcpy(buffer.GetPtr(32), data, std::min(size, StatePart));
	{
		SaveStateReader reader(buffer);
		cdvdFreeze(reader);
	}

	for (size_t i = StatePart; i + 1 < size && i < StatePart + 2 * 64; i += 2)
	{
		const uint8_t reg = data[i];
		const uint8_t value = data[i + 1];
		nextAnswer = value == 0xFE ? 2 : value % 5 == 1 ? 1
														: 0;
		if (reg >= 0xF0)
			cdvdReadInterrupt();
		else if (reg >= 0xE0)
			cdvdActionInterrupt();
		else if ((reg & 0x3F) == 0x14)
			continue; // the PS1-mode switch resets the whole IOP
		else if (reg & 0x40)
			cdvdWrite(reg & 0x3F, value);
		else
			(void)cdvdRead(reg & 0x3F);
	}
	cdvdCurrentSource = nullptr;
	return 0;
}
