/*
 * Feeds the ISO9660 reader from the current disc source; a failed or absent track query gives zero
 * sectors.
 */
#include "cdvd/IsoFSSectorSource.h"

#include "cdvd/CdvdSource.h"

uint32_t IsoFSCdvdSource::GetSectorCount()
{
	CdvdTrackPosition whole = {};
	CdvdSourceTable& source = cdvdSource();
	if (source.getTD && source.getTD(0, &whole) < 0)
		return 0;
	return whole.lsn;
}

bool IsoFSCdvdSource::ReadSector(uint8_t* dest, uint32_t lsn)
{
	return cdvdReadSector2048(dest, lsn) >= 0;
}
