// The "sio" and "sio2" savestate sections: any bytes, restored as the two
// sections, must leave ports that run a few exchanges (card and controller
// bytes, FIFO and DMA reads) without a fault. No devices are plugged in.

#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "pluginhost/PluginExceptions.h"
#include "system/SaveState.h"

#include "fuzz/FuzzInputFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
	// A section as the writer lays it out: the tag, then the bytes.
	bool thaw(void (*freeze)(SaveStateBase&), const char* tag, const uint8_t* data, size_t size)
	{
		VmStateBuffer buffer;
		{
			SaveStateWriter writer(buffer);
			writer.FreezeTag(tag);
			writer.FreezeMem(const_cast<uint8_t*>(data), int(size));
		}
		try
		{
			SaveStateReader reader(buffer);
			freeze(reader);
			return true;
		}
		catch (const Exception::SaveStateLoadError&)
		{
			return false;
		}
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KvFuzz::SilenceConsole();
	sioInit();
	sio2 = Sio2State{};
	const size_t sioBytes = sizeof(SioState) + 128;
	if (size < sioBytes)
		return 0;
	if (!thaw(sioFreeze, "sio", data, sioBytes))
		return 0;
	// The SIO2 section is the rest, repeated to its full size.
	std::vector<uint8_t> rest(sizeof(Sio2State));
	const size_t tail = size - sioBytes;
	for (size_t i = 0; i < rest.size() && tail; ++i)
		rest[i] = data[sioBytes + i % tail];
	if (!thaw(sio2Freeze, "sio2", rest.data(), rest.size()))
		return 0;

	// Bytes of every device kind, then the responses out.
	static const uint8_t bytes[] = {0x81, 0x22, 1, 0, 0, 0, 1, 0, 0, 0, 0x81, 0x42, 0xFF, 0x01, 0x42, 0x21, 0x21, 9, 0x81, 'W', 0, 0, 3, 0xFF};
	for (uint8_t b : bytes)
		sio2SerialIn(b);
	for (int i = 0; i < 64; ++i)
		sio2FifoRead();
	sioRead8();
	sio2WriteCtrl(1);
	sio2DmaOut(0, 0x00100010, 0x41000200);
	sio2WriteCtrl(0);
	for (uint8_t b : bytes)
		sioWrite8(b), sioRead8();
	return 0;
}
