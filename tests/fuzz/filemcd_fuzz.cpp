// Memory-card files: any bytes as the start of a card file of one of the
// card lengths (or of a length of their own), opened by the built-in plug-in
// and then read, written, erased and checksummed at addresses and sizes the
// input picks, and closed again (which stores the checksum).
//
// Input: byte 0 picks the file length; the last bytes, four per step, are
// the operations; everything in between is the file's first bytes.

#include "iop/FileMcd.h"
#include "pluginhost/PluginApi.h"

#include "fuzz/FuzzInputFile.h"
#include "support/McdTestSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	void ignoreAlert(const wxString&, const wxString&) {}

	// The plug-in with slot 0's card in the fuzz folder.
	struct FuzzCards
	{
		KvTest::McdTestSettings settings;
		std::string path;
		Component_FileMcd* mcd = nullptr;

		FuzzCards()
		{
			settings.Folder = KvFuzz::Folder().File("");
			settings.Slots[1].Enabled = false;
			mcdShowAlertBox = ignoreAlert;
			path = settings.GetMcdFilePath(0);
			mcd = FileMcdComponentTable.NewInstance(PluginId_Mcd);
		}
		~FuzzCards() { FileMcdComponentTable.DeleteInstance(mcd); }
	};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static FuzzCards cards;
	if (size < 1 || !cards.mcd)
		return 0;

	const size_t steps = std::min<size_t>((size - 1) / 8, 6);
	const uint8_t* ops = data + size - 4 * steps;
	const size_t headSize = size - 1 - 4 * steps;
	const uint64_t lengths[] = {Ps1CardSize, 0x20040, 0x20F40, 8 * uint64_t(McdBytesPerMB), headSize};
	const uint64_t length = lengths[data[0] % 5];

	const size_t head = size_t(std::min<uint64_t>(headSize, length));
	KvFuzz::InputFolder::WriteTo(cards.path, data + 1, head);
	if (::truncate(cards.path.c_str(), off_t(length)) != 0)
		return 0;

	Component_FileMcd* mcd = cards.mcd;
	mcd->api.Open(mcd, nullptr);
	std::vector<uint8_t> buffer(256, 0xA5);
	for (size_t i = 0; i < steps; ++i)
	{
		const uint8_t* op = ops + 4 * i;
		// Addresses near the card's size and beyond it, sizes of one SIO transfer.
		const uint32_t address = uint32_t(op[1] | op[2] << 8) * (op[0] & 0x80 ? 0x210 : 0x80) + (op[3] & 0x0F);
		const int count = op[3];
		switch (op[0] % 5)
		{
			case 0: mcd->api.Read(mcd, 0, 0, buffer.data(), address, count); break;
			case 1: mcd->api.Save(mcd, 0, 0, buffer.data(), address, count); break;
			case 2: mcd->api.EraseBlock(mcd, 0, 0, address); break;
			case 3: mcd->api.GetCRC(mcd, 0, 0); break;
			default:
			{
				McdSizeInfo info;
				mcd->api.GetSizeInfo(mcd, 0, 0, &info);
				mcd->api.IsPSX(mcd, 0, 0);
				break;
			}
		}
	}
	mcd->api.Close(mcd);
	return 0;
}
