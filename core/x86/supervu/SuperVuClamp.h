#pragma once

// SuperVU's lane clamp and merge sequences. A VF register lives in an XMM
// register with x in lane 0 ... w in lane 3; masks are the VU's own (x 8,
// y 4, z 2, w 1) and every table has 16 entries, entry 0 emitting nothing.
// A clamped lane ends finite: infinities at the largest finite value of
// their sign, NaNs at +max (the keep-sign table: at max of their sign).

#include <array>
#include <cstdint>

struct VuRegisters;

// (reg, other): other is a scratch register (ignored where not needed).
using SvuLaneSequence = void (*)(int reg, int other);

// Clamps the selected lanes keeping their signs; other must differ from reg; uses EAX.
extern const std::array<SvuLaneSequence, 16> svuClampKeepSignTable;
// Clamps the selected lanes, NaN to +max; other is ignored; three-lane masks use EAX.
extern const std::array<SvuLaneSequence, 16> svuClampNoTempTable;
// The same with other as scratch (it must differ from reg); never uses EAX.
extern const std::array<SvuLaneSequence, 16> svuClampTempTable;
// (dest, src): the selected lanes of src into dest; src may be overwritten.
extern const std::array<SvuLaneSequence, 16> svuMergeTable;

// 16 rows by mask: 0x7F7FFFFF / 0xFF7FFFFF in the selected lanes, else 0x7FFFFFFF / 0xFFFFFFFF.
using SvuMaskRows = std::array<std::array<uint32_t, 4>, 16>;
alignas(16) extern const SvuMaskRows svuMaxFloatsByMask;
alignas(16) extern const SvuMaskRows svuMinFloatsByMask;
alignas(16) extern const uint32_t svuSignMask[4];
alignas(16) extern const uint32_t svuOnes[4];

// The clamps the settings ask for ("vuOverflow", "vuSignOverflow"); nothing when off.
void svuClampSource(int reg, int other, unsigned mask);
void svuClampNoTemp(int reg, unsigned mask);
void svuClampMemory(const uint32_t* cell);
// The selected lanes of src into dest (BLENDPS with SSE4.1 where it is shorter).
void svuMergeLanes(int dest, int src, unsigned mask);

// Lane k (0-3) of src into lane 0 of dest; the other lanes of dest are then undefined.
void svuMoveLaneToX(int dest, int src, unsigned k);
// Swaps lane k with lane 0 (k 0: nothing).
void svuSwapLaneWithX(int reg, unsigned k);
// The same for the lane the current instruction's mask names: y, else z, else w, else none.
void svuFlipSingleLane(const VuRegisters& regs, int reg);
// svuMoveLaneToX for the lane the current instruction's mask names: y, else z, else w, else x.
void svuMoveFlaggedLaneToX(const VuRegisters& regs, int dest, int src);
// Lane k of src in every lane of dest (k above 3: nothing).
void svuBroadcastLane(int dest, int src, unsigned k);
