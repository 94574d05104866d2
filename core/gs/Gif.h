#pragma once

// The GIF unit's state that the GS registers use: the SIGNAL register write
// held back while an earlier one is still outstanding.

#include <cstdint>

class GifUnit
{
public:
	struct SignalState
	{
		bool pending = false;
		uint32_t value = 0; // SIGLBLID bits to set
		uint32_t mask = 0;  // which bits
	};

	SignalState signal;
	// What the last transfer was (0x100 PATH1 from XGKICK, 0x602 PATH3 FIFO data).
	uint32_t lastTransferType = 0;

	// GIF_STAT, GIF_CTRL and GIF_MODE to 0, the signal words cleared, the
	// paths reset; a full reset also forgets the last transfer type.
	void Reset(bool full);

	// Runs the path arbitration again and resumes transfers held back by a
	// pending SIGNAL. No transfers exist yet, so nothing is resumed.
	void ProcessPaths();

	// Count of ProcessPaths calls, for diagnostics.
	uint32_t processCount = 0;
};

extern GifUnit gifUnit;
