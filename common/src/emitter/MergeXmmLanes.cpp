#include "x86emitter/MergeXmmLanes.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/SimdForms.h"

namespace
{
	constexpr uint32_t laneBit(int lanes, int lane) { return (lanes >> (3 - lane)) & 1 ? 0xFFFFFFFFu : 0; }
} // namespace

alignas(16) const uint32_t xLaneSetMasks[16][4] = {
// Brace initialisers as macro bodies, kept as written.
// clang-format off
#define KV_LANES(m) {laneBit(m, 0), laneBit(m, 1), laneBit(m, 2), laneBit(m, 3)}
	// clang-format on
	KV_LANES(0),
	KV_LANES(1),
	KV_LANES(2),
	KV_LANES(3),
	KV_LANES(4),
	KV_LANES(5),
	KV_LANES(6),
	KV_LANES(7),
	KV_LANES(8),
	KV_LANES(9),
	KV_LANES(10),
	KV_LANES(11),
	KV_LANES(12),
	KV_LANES(13),
	KV_LANES(14),
	KV_LANES(15),
#undef KV_LANES
};

void MergeXmmLanes(const xRegXmm& target, const xRegXmm& source, int lanes, bool srcInX)
{
	lanes &= 15;
	if (target == source || lanes == 0)
		return;
	if (srcInX && (lanes == 1 || lanes == 2 || lanes == 4))
	{
		if (HostCpuCaps.Has(CpuFeature_SSE41))
		{
			// Source lane 0 into the lane: w 3, z 2, y 1 (count_d in bits 4-5).
			const uint8_t lane = lanes == 1 ? 3 : lanes == 2 ? 2
															 : 1;
			xINSERTPS.RegRegImm(target, source, uint8_t(lane << 4));
			return;
		}
		xPSHUFD.RegRegImm(source, source, 0x00);
	}
	if (lanes == 15)
	{
		xMOVAPS.RegReg(target, source);
		return;
	}
	if (HostCpuCaps.Has(CpuFeature_SSE41))
	{
		xBLENDPS.RegRegImm(target, source, xLaneSetToBlendImm(lanes));
		return;
	}
	// ((t ^ s) & keep) ^ s: the kept lanes come back to t, the others are s.
	xXORPS.RegReg(target, source);
	xANDPS.RegInd(target, xMem::FromPointer(xLaneSetMasks[15 & ~lanes]));
	xXORPS.RegReg(target, source);
}
