#pragma once

// What the VIF units reach of their neighbours, in one place: the DMA
// channel registers of VIF0 and VIF1, the VU memories and VPU_STAT, the
// GIF paths that VIF1 waits for and feeds, and event scheduling with the
// EE timing game fix.

#include "hw/Hw.h"
#include "vu/VUmicro.h"

#include <cstdint>

// DMA channel registers of a VIF's channel (VIF0 channel 0, VIF1 channel 1).
constexpr uint32_t VifDmaChannelAddress[2] = {0x10008000, 0x10009000};

inline uint32_t& vifChcr(unsigned vif) { return eeHwReg32(VifDmaChannelAddress[vif & 1]); }
inline uint32_t& vifMadr(unsigned vif) { return eeHwReg32(VifDmaChannelAddress[vif & 1] + 0x10); }
inline uint32_t& vifQwc(unsigned vif) { return eeHwReg32(VifDmaChannelAddress[vif & 1] + 0x20); }
inline uint32_t& vifTadr(unsigned vif) { return eeHwReg32(VifDmaChannelAddress[vif & 1] + 0x30); }
inline bool vifChannelRunning(unsigned vif) { return (vifChcr(vif) & (1u << 8)) != 0; }

// The VU behind the VIF: its data and micro memories (null while not committed).
inline uint8_t* vifVuDataMemory(unsigned vif) { return vif ? VU1.dataMemory : VU0.dataMemory; }
inline uint8_t* vifVuMicroMemory(unsigned vif) { return vif ? VU1.microMemory : VU0.microMemory; }
inline uint32_t vifVuMemorySize(unsigned vif) { return vif ? Vu1MemorySize : Vu0MemorySize; }

// GIF_STAT's active path (0 none, 1-3).
unsigned vifGifActivePath();
// PATH1-3 (index 0-2) has finished its packets.
bool vifGifPathDone(unsigned path);
// Hands DIRECT (or DIRECTHL) data to PATH2; the bytes it took.
uint32_t vifGifPath2Transfer(bool directHl, const uint8_t* data, uint32_t bytes);
// MSKPATH3: GIF_STAT.M3P, and with PATH3 unmasked the GIF DMA goes on.
void vifGifMaskPath3(bool masked);
// PATH2 may take DIRECT (DIRECTHL) data now.
bool vifGifCanDoPath2(bool directHl);
// PATH3 is in its idle state.
bool vifGifPath3Idle();
// Clears GIF_STAT.OPH and APATH (bits 9-11), or OPH alone.
void vifGifEndActivePath();
void vifGifClearOutputFlag();
// Runs the GIF's path arbitration again.
void vifGifProcessPaths();

inline uint32_t& vifAsr0(unsigned vif) { return eeHwReg32(VifDmaChannelAddress[vif & 1] + 0x40); }
inline uint32_t& vifAsr1(unsigned vif) { return eeHwReg32(VifDmaChannelAddress[vif & 1] + 0x50); }

// Schedules EE event source n; the EE timing game fix makes every delay 8.
void vifScheduleEvent(unsigned source, uint32_t cycles);
