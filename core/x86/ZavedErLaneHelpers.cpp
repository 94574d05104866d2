/*
 * Emits short x86 sequences at xWritePtr and gives generated code a hook that waits for the VU1
 * thread. The choice between EXTRACTPS and shuffles falls while code is emitted, so the generated
 * code makes no CPU test of its own. Jumps and calls to fixed addresses are encoded relative to
 * the write position, so they hold only while the code stays where it was written. The wait hook
 * runs at execution time instead: an assembly stub saves registers and calls a C++ body.
 */
#include "x86/ZavedErLaneHelpers.h"

#include "vu/MTVU.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/Jumps.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

namespace
{
	bool hasSse41()
	{
		return HostCpuCaps.Has(CpuFeature_SSE41);
	}

	// Byte offset of the single lane of a one-lane mask.
	int laneOffset(int xyzw)
	{
		return xyzw == 8 ? 0 : xyzw == 4 ? 4
			: xyzw == 2                  ? 8
										 : 12;
	}

	xMem at(const xMem& address, int offset)
	{
		xMem m(address);
		m.AddDisplacement(offset);
		return m;
	}

	void movss(const xMem& address, int offset, const xRegXmm& reg)
	{
		xMOVSSStore.RegInd(reg, at(address, offset));
	}

	void extractps(const xMem& address, int offset, const xRegXmm& reg, uint8_t lane)
	{
		xEXTRACTPS.RegIndImm(reg, at(address, offset), lane);
	}
} // namespace

void broadcastLane(const xRegXmm& dest, const xRegXmm& src, int lane)
{
	static const uint8_t shuffle[4] = {0x00, 0x55, 0xAA, 0xFF};
	xPSHUFD.RegRegImm(dest, src, shuffle[lane & 3]);
}

void storeVfLanes(const xMem& address, const xRegXmm& reg, int xyzw)
{
	const bool sse41 = hasSse41();
	switch (xyzw & 15)
	{
		case 0:
			break;
		case 1:
		case 2:
		case 4:
		case 8:
			// The mask picks only the offset: mask 2 writes lane x of reg to byte 8.
			movss(address, laneOffset(xyzw), reg);
			break;
		case 3: // z, w
			xMOVHPS.IndReg(at(address, 8), reg);
			break;
		case 5: // y, w
			if (sse41)
			{
				extractps(address, 4, reg, 1);
				extractps(address, 12, reg, 3);
			}
			else
			{
				// 0xE1 swaps x and y but leaves w in lane 3, where the second shuffle still finds
				// it.
				xPSHUFD.RegRegImm(reg, reg, 0xE1);
				movss(address, 4, reg);
				xPSHUFD.RegRegImm(reg, reg, 0xFF);
				movss(address, 12, reg);
			}
			break;
		case 6: // y, z
			xPSHUFD.RegRegImm(reg, reg, 0xC9);
			xMOVLPS.IndReg(at(address, 4), reg);
			break;
		case 7: // y, z, w
			if (sse41)
			{
				xMOVHPS.IndReg(at(address, 8), reg);
				extractps(address, 4, reg, 1);
			}
			else
			{
				// 0x93 rotates the lanes to w, x, y, z, so y and z form the high half and w is
				// ready for MOVSS.
				xPSHUFD.RegRegImm(reg, reg, 0x93);
				xMOVHPS.IndReg(at(address, 4), reg);
				movss(address, 12, reg);
			}
			break;
		case 9: // x, w
			movss(address, 0, reg);
			if (sse41)
				extractps(address, 12, reg, 3);
			else
			{
				xPSHUFD.RegRegImm(reg, reg, 0xFF);
				movss(address, 12, reg);
			}
			break;
		case 10: // x, z
			movss(address, 0, reg);
			if (sse41)
				extractps(address, 8, reg, 2);
			else
			{
				xMOVLPS.RegReg(reg, reg); // MOVHLPS
				movss(address, 8, reg);
			}
			break;
		case 11: // x, z, w
			movss(address, 0, reg);
			xMOVHPS.IndReg(at(address, 8), reg);
			break;
		case 12: // x, y
			xMOVLPS.IndReg(address, reg);
			break;
		case 13: // x, y, w
			if (sse41)
			{
				xMOVLPS.IndReg(address, reg);
				extractps(address, 12, reg, 3);
			}
			else
			{
				// 0x4B reorders to w, z, x, y: x and y form the high half.
				xPSHUFD.RegRegImm(reg, reg, 0x4B);
				xMOVHPS.IndReg(address, reg);
				movss(address, 12, reg);
			}
			break;
		case 14: // x, y, z
			xMOVLPS.IndReg(address, reg);
			if (sse41)
				extractps(address, 8, reg, 2);
			else
			{
				xMOVLPS.RegReg(reg, reg); // MOVHLPS
				movss(address, 8, reg);
			}
			break;
		default:
			xMOVAPS.IndReg(address, reg);
			break;
	}
}

void loadVfLanes(const xMem& address, const xRegXmm& reg, int xyzw)
{
	switch (xyzw & 15)
	{
		case 1:
		case 2:
		case 4:
		case 8:
			xMOVSS.RegInd(reg, at(address, laneOffset(xyzw)));
			break;
		default:
			xMOVAPS.RegInd(reg, address);
			break;
	}
}

namespace
{
	uint32_t addressOf(const void* p)
	{
		return uint32_t(reinterpret_cast<uintptr_t>(p));
	}
} // namespace

void emitJumpTo(const void* target)
{
	// Counted from the end of the two-byte form: a jump to its own first byte gives -2, written as
	// EB FE.
	const int32_t shortDistance = int32_t(addressOf(target) - addressOf(xWritePtr + 2));
	if (shortDistance >= -128 && shortDistance <= 127)
	{
		xWrite8(0xEB);
		xWrite8(uint8_t(shortDistance));
		return;
	}
	xWrite8(0xE9);
	// xWritePtr is past the opcode now, so + 4 is the end of the instruction.
	xWrite32(addressOf(target) - addressOf(xWritePtr + 4));
}

void emitCallTo(const void* target)
{
	xWrite8(0xE8);
	xWrite32(addressOf(target) - addressOf(xWritePtr + 4));
}

uint8_t* genPipelineStateCompare()
{
	uint8_t* const start = xWritePtr;
	const xSimdOpcode movmskps(0x00, 0x50);
	// Bytes 0-31 first: most states that differ, differ there.
	xMOVAPS.RegInd(XMM0, xMem(ECX + 0));
	xPCMPEQD.RegInd(XMM0, xMem(EDX + 0));
	xMOVAPS.RegInd(XMM1, xMem(ECX + 16));
	xPCMPEQD.RegInd(XMM1, xMem(EDX + 16));
	xPAND.RegReg(XMM0, XMM1);
	// PCMPEQD fills a lane with ones where the words are equal, and the AND keeps it so only if
	// both blocks agree. The four sign bits then read 15, or less after a mismatch.
	movmskps.RegReg(EAX, XMM0);
	xCmpRegImm(EAX, 0xF);
	// A mismatch leaves with EAX already below 15. The displacement is one signed byte, so the RET
	// must stay within 127 bytes.
	xWrite8(0x7C); // JL end
	uint8_t* const early = xWritePtr;
	xWrite8(0);
	// Unrolled while emitting: eight more blocks complete the 160 bytes, and XMM0 carries a
	// mismatch through to the end.
	for (int offset = 32; offset < 160; offset += 16)
	{
		xMOVAPS.RegInd(XMM1, xMem(ECX + offset));
		xPCMPEQD.RegInd(XMM1, xMem(EDX + offset));
		xPAND.RegReg(XMM0, XMM1);
	}
	movmskps.RegReg(EAX, XMM0);
	xPatchJ8(early);
	xWrite8(0xC3); // RET
	return start;
}

// C linkage gives the name the assembly stub calls, and the used attribute keeps the function
// although no C++ code refers to it. Realigning the stack spares generated code from keeping it
// 16-byte aligned.
extern "C" __attribute__((used, force_align_arg_pointer)) void mtvuWaitHookBody()
{
	if (MtvuThread::IsInUse())
		mtvuThread.WaitForVu();
}

// The body is a plain function; this stub keeps the scratch registers that
// generated code holds across the call.
asm(".text\n"
	".globl mtvuWaitHook\n"
	".type mtvuWaitHook, @function\n"
	"mtvuWaitHook:\n"
	"\tpushl %eax\n"
	"\tpushl %ecx\n"
	"\tpushl %edx\n"
	"\tcall mtvuWaitHookBody\n"
	"\tpopl %edx\n"
	"\tpopl %ecx\n"
	"\tpopl %eax\n"
	"\tret\n"
	".size mtvuWaitHook, .-mtvuWaitHook\n");
