#pragma once

// Where the ISO9660 reader takes its 2048-byte sectors from.

#include <cstdint>

class IsoFSSectorSource
{
public:
	virtual ~IsoFSSectorSource() = default;
	virtual uint32_t GetSectorCount() = 0;
	virtual bool ReadSector(uint8_t* dest, uint32_t lsn) = 0;
};

// The current disc source: its size from track 0, sectors in read mode 3.
class IsoFSCdvdSource : public IsoFSSectorSource
{
public:
	uint32_t GetSectorCount() override;
	bool ReadSector(uint8_t* dest, uint32_t lsn) override;
};
