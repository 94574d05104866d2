// SuperVU's x87 EFU ops: EEXP, ESIN, EATAN, EATANxy, EATANxz.

#include "x86/supervu/SuperVuEfuX87Ops.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "vu/VUmicro.h"

#include "x86emitter/ModRm.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"

namespace
{
	unsigned svuFs(const VuRegisters& regs) { return (regs.code >> 11) & 31; }
	unsigned svuFsf(const VuRegisters& regs) { return (regs.code >> 21) & 3; }

	// Two-byte x87 forms without an operand.
	void svuX87(uint8_t a, uint8_t b)
	{
		xWrite8(a);
		xWrite8(b);
	}

	// An x87 form on a dword in memory: opcode byte and ModRM reg field.
	void svuX87Mem(uint8_t opcode, int regField, const void* cell)
	{
		xWrite8(opcode);
		xWriteModRmDisp32(regField, (uint32_t)(uintptr_t)cell);
	}

	void svuFLD(const void* cell) { svuX87Mem(0xD9, 0, cell); }
	void svuFSTPToP() { svuX87Mem(0xD9, 3, svuGetVIAddress(REG_P, SvuViWrite)); }
	void svuFPATAN() { svuX87(0xD9, 0xF3); }
	void svuFLD1() { svuX87(0xD9, 0xE8); }

	// The address of lane `lane` of VF[Fs] in memory, once a modified copy in Rs is stored back.
	const uint32_t* svuOperand(VuRegisters& regs, uint32_t info, unsigned lane)
	{
		const unsigned fs = svuFs(regs);
		const int s = (int)svuInfoS(info);
		XMMRegInfo& held = xmmRegTable[s & 7];
		if (fs != 0 && held.inuse && held.type == XMMTYPE_VFREG && held.reg == fs && (held.mode & MODE_WRITE))
		{
			xMOVAPS.IndReg(xMem::FromPointer(&regs.VF[fs]), xRegXmm(s));
			held.mode &= ~MODE_WRITE;
		}
		return &regs.VF[fs].UL[lane];
	}

	// P = the x87 arctangent of lane a / lane b of Fs.
	void svuArctanOfLanes(VuRegisters& regs, uint32_t info, unsigned a, unsigned b)
	{
		svuFLD(svuOperand(regs, info, a));
		svuFLD(svuOperand(regs, info, b));
		svuFPATAN();
		svuFSTPToP();
	}
} // namespace

void svuEEXP(VuRegisters& regs, uint32_t info)
{
	const uint32_t* x = svuOperand(regs, info, svuFsf(regs));
	svuX87(0xD9, 0xEA);    // FLDL2E
	svuX87Mem(0xD8, 1, x); // FMUL dword [x]
	svuX87(0xD9, 0xC0);    // FLD ST(0)
	svuX87(0xD9, 0xFC);    // FRNDINT
	svuX87(0xD9, 0xC9);    // FXCH ST(1)
	svuX87(0xD8, 0xE1);    // FSUB ST(0), ST(1): the fraction
	svuX87(0xD9, 0xF0);    // F2XM1
	svuFLD1();
	svuX87(0xDE, 0xC1); // FADDP ST(1), ST(0)
	svuX87(0xD9, 0xFD); // FSCALE by the integer part
	svuX87(0xDD, 0xD9); // FSTP ST(1)
	svuFSTPToP();
}

void svuESIN(VuRegisters& regs, uint32_t info)
{
	svuFLD(svuOperand(regs, info, svuFsf(regs)));
	svuX87(0xD9, 0xFE); // FSIN
	svuFSTPToP();
}

void svuEATAN(VuRegisters& regs, uint32_t info)
{
	svuFLD1();
	svuFLD(svuOperand(regs, info, svuFsf(regs)));
	svuFPATAN();
	svuFSTPToP();
}

void svuEATANxy(VuRegisters& regs, uint32_t info)
{
	svuArctanOfLanes(regs, info, 0, 1);
}

void svuEATANxz(VuRegisters& regs, uint32_t info)
{
	svuArctanOfLanes(regs, info, 0, 2);
}
