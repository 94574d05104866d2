/*
 * Gives plug-in calls a body to run when the plug-in has none of its own. Many ignore the call or
 * answer 0, while the others build their result from calls that are bound: the GS and SPU2 ones go
 * through global entry points, the disc ones through cdvdCurrentSource. Reading a sector also
 * records its block size and number in shared globals, and CDVDgetBuffer2 copies by that block
 * size, so a sector has to be read before its buffer is fetched.
 */
#include "pluginhost/PluginDefaults.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace PluginDefaults
{
	// --------------------------------------------------------------------------------------
	//  Common functions
	// --------------------------------------------------------------------------------------
	void KV_PLUGIN_CALL IgnoreKeyEvent(PluginKeyEvent*) {}
	void KV_PLUGIN_CALL IgnoreFolder(const char*) {}

	// DoFreeze takes any answer but -1 as success, so 0 passes in every mode. With a reported size
	// of 0, FreezeToBuffer and FreezeToState return before they ask for a save.
	int32_t KV_PLUGIN_CALL Freeze(int32_t mode, FreezeData* data)
	{
		if (mode == FreezeMode_Size && data != nullptr)
			data->size = 0;
		return 0;
	}

	int32_t KV_PLUGIN_CALL Test() { return 0; }
	void KV_PLUGIN_CALL DoNothing() {}

	// --------------------------------------------------------------------------------------
	//  GS
	// --------------------------------------------------------------------------------------
	void KV_PLUGIN_CALL GSgifTransfer(const uint32_t* mem, uint32_t qwc)
	{
		::GSgifTransfer2(mem, qwc);
	}

	void KV_PLUGIN_CALL GSreadFIFO2(uint64_t* mem, int32_t qwc)
	{
		if (mem == nullptr || qwc <= 0)
			return;

		if (::GSreadFIFO != nullptr)
		{
			// For qwc = 3 the reads land at mem + 0, 2 and 4, which is bytes 0, 16 and 32.
			for (int32_t i = 0; i < qwc; ++i)
				::GSreadFIFO(mem + 2 * i); // a quadword is two 64-bit words
			return;
		}

		// Nothing can read the FIFO: hand back zeros rather than stale memory.
		std::memset(mem, 0, static_cast<size_t>(qwc) * 16);
		static std::atomic<bool> s_warned{false};
		// The exchange returns the old value, so just one caller sees false and logs, even if
		// several threads get here together.
		if (!s_warned.exchange(true))
			Console.Warning(L"GS plugin exports neither GSreadFIFO2 nor GSreadFIFO; GS FIFO reads return zeros.");
	}

	int32_t KV_PLUGIN_CALL GSmakeSnapshot(const char*) { return 0; }
	void KV_PLUGIN_CALL IgnoreCallback(PluginCallbackFn) {}

	void KV_PLUGIN_CALL GSprintf(int32_t, const char* fmt, ...)
	{
		if (fmt == nullptr)
			return;
		FastFormatNarrowString text;
		va_list args;
		va_start(args, fmt);
		text.WriteV(fmt, args);
		va_end(args);
		Console.WriteLn(StringFromUtf8(text.c_str()));
	}

	void KV_PLUGIN_CALL GSsetGameCRC(uint32_t, int32_t) {}
	void KV_PLUGIN_CALL IgnoreSwitch(int32_t) {}
	void KV_PLUGIN_CALL GSchangeSaveState(int32_t, const char*) {}

	void KV_PLUGIN_CALL GSgetTitleInfo2(char* dest, uint32_t length)
	{
		if (dest == nullptr || length == 0)
			return;
		// "GS" and its terminator take three bytes; a shorter buffer gets an empty string rather
		// than a cut-off name.
		if (length < 3)
		{
			dest[0] = 0;
			return;
		}
		dest[0] = 'G';
		dest[1] = 'S';
		dest[2] = 0;
	}

	// --------------------------------------------------------------------------------------
	//  PAD, SPU2
	// --------------------------------------------------------------------------------------
	int32_t KV_PLUGIN_CALL PADsetSlot(uint8_t, uint8_t) { return 0; }
	int32_t KV_PLUGIN_CALL PADqueryMtap(uint8_t) { return 0; }

	int32_t KV_PLUGIN_CALL SPU2reset()
	{
		// The control registers of core 0 and core 1, reset bit set.
		::SPU2write(0x1F90019A, 0x8000);
		::SPU2write(0x1F90059A, 0x8000);
		return 0;
	}

	// --------------------------------------------------------------------------------------
	//  CDVD
	// --------------------------------------------------------------------------------------
	int32_t KV_PLUGIN_CALL CDVDreadSector(uint8_t* dest, uint32_t lsn, int32_t mode)
	{
		// Taken once, so that the checks and the calls below use the same table.
		CdvdSourceTable* source = cdvdCurrentSource;
		if (source == nullptr || source->readTrack == nullptr || source->getBuffer2 == nullptr)
			return -1;
		if (source->readTrack(lsn, mode) < 0)
			return -1;

		static const uint32_t blockSizes[] = {2352, 2340, 2328, 2048};
		// A mode outside 0 to 3 keeps the previous block size. The size is stored before
		// getBuffer2 runs, because an implementation such as CDVDgetBuffer2 copies that many
		// bytes: mode 0 gives 2352, mode 3 gives 2048.
		if (mode >= 0 && mode < 4)
			cdvdBlockSize = blockSizes[mode];
		cdvdLastSector = lsn;
		return source->getBuffer2(dest);
	}

	int32_t KV_PLUGIN_CALL CDVDgetBuffer2(uint8_t* dest)
	{
		CdvdSourceTable* source = cdvdCurrentSource;
		if (source == nullptr || source->getBuffer == nullptr)
			return -2;
		const uint8_t* buffer = source->getBuffer();
		if (buffer == nullptr)
			return -2;
		// The caller must provide room for cdvdBlockSize bytes, for instance 2048 after a mode 3
		// read.
		std::memcpy(dest, buffer, cdvdBlockSize);
		return 0;
	}

	// Returns 0 with both outputs untouched when there is no table of contents to read, and 1 once
	// both are filled in.
	int32_t KV_PLUGIN_CALL CDVDgetDualInfo(int32_t* dualType, uint32_t* layer1Start)
	{
		CdvdSourceTable* source = cdvdCurrentSource;
		if (source == nullptr || source->getTOC == nullptr)
			return 0;

		uint8_t toc[CdvdTocSize] = {};
		if (source->getTOC(toc) != 0)
			return 0;

		// Puts three bytes together, high byte first: 03 10 00 reads as 0x031000, which the
		// subtraction at the end turns into 0x1000 + 1 = 4097.
		auto be24 = [&toc](size_t at) -> uint32_t {
			return (uint32_t(toc[at]) << 16) | (uint32_t(toc[at + 1]) << 8) | toc[at + 2];
		};

		// Bits 0x60 decide whether there is a second layer, and bit 0x10 then picks the type and
		// the offset of the start sector: 0x00 gives type 0, 0x20 type 1, and 0x30 type 2 with the
		// start at byte 25.
		const uint8_t layers = toc[14];
		size_t startAt = 21;
		if ((layers & 0x60) == 0)
			*dualType = 0;
		else if (layers & 0x10)
		{
			*dualType = 2;
			startAt = 25;
		}
		else
			*dualType = 1;
		// Sector numbers in the table start at 0x30000.
		*layer1Start = be24(startAt) - 0x30000 + 1;
		return 1;
	}
} // namespace PluginDefaults
