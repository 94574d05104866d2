#include "cdvd/CdvdSource.h"

CdvdSourceTable cdvdPluginSource = {};
CdvdSourceTable* cdvdCurrentSource = nullptr;
uint32_t cdvdBlockSize = 2048;
uint32_t cdvdLastSector = 0;
