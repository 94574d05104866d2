#pragma once

// While a full-motion video plays, the GS plug-in may run its software
// renderer (the game fix "FMVinSoftware"): the IPU flags when a video starts
// and when it last decoded; the per-frame work reads and clears them here.

#include <cstdint>

enum FmvSwitchRequest
{
	FmvSwitch_None,
	FmvSwitch_On,  // a video started
	FmvSwitch_Off, // no video activity for FmvIdleCycles
};

// EE cycles without video activity after which the renderer switches back.
constexpr uint32_t FmvIdleCycles = 60000000;

// Reads the IPU's flags at EE cycle eeCycle and clears the one it acts on.
FmvSwitchRequest TakeFmvSwitchRequest(uint32_t eeCycle);
