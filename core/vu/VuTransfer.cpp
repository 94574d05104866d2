// VU random-number and transfer instructions.

#include "gs/Gif.h"
#include "vu/MTVU.h"
#include "vu/VuPipeline.h"
#include "vu/VuInstruction.h"
#include "vu/VuOps.h"
#include "vif/Vif.h"

using namespace VuField;

namespace
{
	// R is always a float in [1, 2): its mantissa is the generator's state.
	constexpr uint32_t vuRandomExponent = 0x3F800000;
	constexpr uint32_t vuRandomMantissa = 0x7FFFFF;

	void vuCopyRandom(VuRegisters& vu, uint32_t ft)
	{
		for (unsigned f = 0; f < 4; ++f)
			if (DestHas(vu.code, f))
				vu.VF[ft].UL[f] = vu.VI[REG_R].UL;
	}

	uint32_t vuRandomAdvance(uint32_t r)
	{
		// A 23-bit shift register: the new bit 0 is old bit 22 XOR old bit 4.
		const uint32_t feedback = ((r >> 22) ^ (r >> 4)) & 1;
		return (((r << 1) ^ feedback) & vuRandomMantissa) | vuRandomExponent;
	}

	// The VIF1 registers as the running VU1 program sees them.
	const VifRegisters& vuVif1View()
	{
		return MtvuThread::IsInUse() ? mtvuThread.vifRegsCopy : vif1Regs;
	}
} // namespace

void vuRNEXT(VuRegisters& vu)
{
	const uint32_t ft = Ft(vu.code);
	if (ft == 0)
		return;
	vu.VI[REG_R].UL = vuRandomAdvance(vu.VI[REG_R].UL);
	vuCopyRandom(vu, ft);
}

void vuRGET(VuRegisters& vu)
{
	const uint32_t ft = Ft(vu.code);
	if (ft != 0)
		vuCopyRandom(vu, ft);
}

void vuRINIT(VuRegisters& vu)
{
	const uint32_t field = vu.VF[Fs(vu.code)].UL[Fsf(vu.code)];
	vu.VI[REG_R].UL = (field & vuRandomMantissa) | vuRandomExponent;
}

void vuRXOR(VuRegisters& vu)
{
	const uint32_t field = vu.VF[Fs(vu.code)].UL[Fsf(vu.code)];
	vu.VI[REG_R].UL = ((field ^ vu.VI[REG_R].UL) & vuRandomMantissa) | vuRandomExponent;
}

// VU0 has no TOP register: its XTOP does nothing.
void vuXTOP(VuRegisters& vu)
{
	const uint32_t it = It(vu.code);
	if (it == 0 || &vu != &VU1)
		return;
	vu.VI[it].US[0] = static_cast<uint16_t>(vuVif1View().top);
}

void vuXITOP(VuRegisters& vu)
{
	const uint32_t it = It(vu.code);
	if (it == 0)
		return;
	const uint32_t itop = &vu == &VU1 ? vuVif1View().itop : vif0Regs.itop;
	vu.VI[it].US[0] = static_cast<uint16_t>(itop);
}

void vuKickPath1(uint32_t vi)
{
	const uint8_t* mem = VU1.dataMemory;
	const uint32_t addr = (vi & 0x3FF) * 16;
	const uint32_t size = GifUnit::GetVuMemPacketSize(mem, addr);
	GifPath& path1 = gifUnit.path[0];

	const uint8_t* piece = mem + addr;
	uint32_t pieceSize = size;
	const uint32_t room = Vu1MemorySize - addr;
	if (size > room)
	{
		path1.CopyData(mem + addr, room, true);
		piece = mem;
		pieceSize = size - room;
	}

	// The unit takes PATH1 data at once: queued behind another path (P1Q) or,
	// with the VU1 thread, added to the thread's current GS pack.
	gifUnit.TransferPathData(GifTransferType::Xgkick, piece, pieceSize, true);
}

// The pipelines are flushed first, so Q, P and the flags hold their final
// values.
void vuXGKICK(VuRegisters& vu)
{
	if (&vu != &VU1)
		return;
	vuFlushPipelines(vu);
	vuKickPath1(vu.VI[Is(vu.code)].US[0]);
}
