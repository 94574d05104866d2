#pragma once

// The disc-layer calls of the plug-in host: opening the current disc
// source, the new-disc callback, the detected disc type, and the source that
// stands for an empty tray.

#include "cdvd/CdvdSource.h"

#include <wx/string.h>

// Disc type of the open source; -1 while unknown.
extern int32_t cdvdDiscType;

// The configured disc image (empty: none); the current source opens it.
extern wxString cdvdImagePath;

// A source without a disc: every read fails, the tray holds nothing.
extern CdvdSourceTable cdvdNoDiscSource;

// Handed to each source's newDiskCB and to the CDVD plug-in after loading.
void KV_PLUGIN_CALL cdvdNewDiskCallback();

// Opens the current source (the empty tray when none is chosen): false when
// it reports failure (-1) or is not bound, Exception::CancelEvent when the
// user cancelled its dialog (1); else detects the disc and returns true.
bool cdvdSourceOpen();
