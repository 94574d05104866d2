// SuperVU's XTOP, XITOP and XGKICK, and the delayed transfer of XGKICK.

#include "x86/supervu/SuperVuXgkickOps.h"

#include "x86/GeneratedCodeGate.h"
#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuPipeline.h"
#include "x86/supervu/SuperVuProgram.h"
#include "x86/ZavedErLaneHelpers.h"

#include "settings/Config.h"
#include "vif/Vif.h"
#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "vu/VuOps.h"

#include "x86emitter/IntegerForms.h"

#include <algorithm>

uint32_t svuXgkickAddress = 0;

namespace
{
	constexpr uint32_t SvuXgkickDelay = 2;
	constexpr uint32_t SvuXgkickHackDelayLimit = 4;
	constexpr int SvuKickRegister = 1; // ECX: the transfer routine's argument

	// Whether the allocator still holds the pending kick's reservation.
	bool svuKickStillReserved()
	{
		if (svuXgkickReg < 0)
			return false;
		const X86RegInfo& info = x86RegTable[svuXgkickReg];
		return info.inuse && info.type == X86TYPE_SVUXGKICK;
	}

	// It = the low 16 bits of a VIF register of the unit's own VIF.
	void svuReadVifWord(const VuRegisters& regs, const uint32_t* field)
	{
		const unsigned it = VuField::It(regs.code);
		if (it == 0)
			return;
		const int t = allocX86reg(-1, svuViType(), (int)it, MODE_WRITE);
		xMOVZX.RegInd16(xReg32(t), xMem(xMem16::FromPointer(field)));
	}

	const VifRegisters& svuOwnVif()
	{
		return vifRegsOf(svuCurUnit & 1);
	}
} // namespace

void svuXTOP(VuRegisters& regs, uint32_t)
{
	svuReadVifWord(regs, &svuOwnVif().top);
}

void svuXITOP(VuRegisters& regs, uint32_t)
{
	svuReadVifWord(regs, &svuOwnVif().itop);
}

void svuXGKICK(VuRegisters& regs, uint32_t)
{
	// VU0 has no path to the GIF (and must not touch PATH1 from its thread).
	if (!(svuCurUnit & 1))
		return;
	svuXgkickFlush(); // only one transfer is pending at a time

	// Is into ECX, then ECX taken from the VI registers for the address.
	const int is = (int)VuField::Is(regs.code);
	allocX86reg(SvuKickRegister, svuViType(), is, MODE_READ);
	freeX86reg(SvuKickRegister);
	X86RegInfo& info = x86RegTable[SvuKickRegister];
	info.inuse = 1;
	info.type = X86TYPE_SVUXGKICK;
	info.reg = 0;
	info.mode = MODE_READ | MODE_WRITE;
	info.needed = 1;

	xSHL.RegImm(ECX, 4);
	xAluRegImm(4, ECX, 0x3FFF);
	xMovIndReg(xMem32::FromPointer(&svuXgkickAddress), ECX);
	svuXgkickReg = SvuKickRegister;

	const uint32_t limit = svuCurBlock ? svuCurBlock->limitPc : svuCurPc;
	if (svuCurPc >= limit)
	{
		// The block's last pair: the transfer goes inside this pair's code.
		svuXgkickFlush();
		return;
	}
	const uint32_t pairsAfter = (limit - svuCurPc) >> 3;
	svuXgkickCountdown = EmuConfig.Gamefixes.XgKickHack ? std::min(pairsAfter, SvuXgkickHackDelayLimit) : SvuXgkickDelay;
}

void svuXgkickFlush()
{
	if (svuXgkickReg < 0)
		return;
	// ECX still holds the address unless the allocator gave it away.
	const bool held = svuKickStillReserved();
	if (held)
		x86RegTable[SvuKickRegister].inuse = 0;
	flushX86regs();
	freeXMMregs();
	if (!held)
		xMovRegInd(ECX, xMem32::FromPointer(&svuXgkickAddress));
	svuXgkickCountdown = 0;
	svuXgkickReg = -1;
	emitCallTo(reinterpret_cast<const void*>(&svuXgkickTransfer));
	// The call may change EAX, ECX and EDX: what they cached is gone (all of
	// it was written back above).
	for (const xReg32& scratch : {ECX, EDX})
		x86RegTable[scratch.Id].inuse = 0;
}

void svuXgkickBeforePair()
{
	if (svuKickStillReserved())
		x86RegTable[svuXgkickReg].needed = 1;
}

void svuXgkickAfterPair(const SuperVuInstr& pair)
{
	if (svuXgkickCountdown == 0 || pair.IsMarker())
		return;
	if (--svuXgkickCountdown == 0)
		svuXgkickFlush();
}

KV_FASTCALL void svuXgkickTransfer(uint32_t address)
{
	// The emitter's addresses are whole quadwords.
	CallGuarded([=] { vuKickPath1((address & 0x3FFF) >> 4); });
}
