// SSE unpack code: element code per format, the masked and mode writes,
// whole-unpack programs and the per-vector routines of the interpreter.

#include "vif/newVif_UnpackSSE.h"

#include "vif/VifUnpack.h"
#include "vu/MTVU.h"
#include "x86/RecompiledCodeReserve.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"
#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/MergeXmmLanes.h"
#include "x86emitter/SimdForms.h"

#include <algorithm>

// Emits SSE code that expands packed vectors to four 32-bit lanes and stores them as quadwords.
// The base class holds the decoders, which leave their result in resultReg; xWriteDest then stores
// it directly or through the subclass's xMaskedWrite. The per-vector generator fills this table
// once with short routines that read their masks from memory, while the program generator unrolls
// a whole unpack with MASK, MODE and CYCLE resolved at emission. Code goes out at the shared
// xWritePtr, so a caller must point it at writable code memory first, and two generations must not
// interleave.
VifUnpackSseFn vifUnpackSseTable[2][256];

namespace
{
	// In a compiled program xmm0 holds the result, xmm1 the shared load, xmm2 to xmm5 one
	// broadcast column value per cycle row and xmm6 the row. xmm1 to xmm6 stay live between
	// elements, so only xmm7 is free as scratch.
	const xRegXmm ColumnReg[4] = {xRegXmm(2), xRegXmm(3), xRegXmm(4), xRegXmm(5)};
	const xRegXmm RowReg(6);
	const xRegXmm ScratchReg(7);

	bool hostSse41() { return HostCpuCaps.Has(CpuFeature_SSE41); }

	// MOVSS xmm, m32: the other lanes become 0.
	void xMovssLoad(const xRegXmm& reg, const xMem& mem)
	{
		xWrite8(0xF3);
		xWrite8(0x0F);
		xWrite8(0x10);
		xWriteModRmSib(reg.Id, mem);
	}

	void xReturn() { xWrite8(0xC3); }

	void xAlignRoutineStart()
	{
		if (!HostCpuCaps.Has(CpuFeature_SSSE3))
			xWritePtr = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(xWritePtr) + 15) & ~uintptr_t(15));
	}

	// Lane sets of one cycle row of MASK: X = 8 ... W = 1.
	int maskLanes(uint32_t rowByte, unsigned selector)
	{
		// Field 0 sits in the low two bits but maps to the highest lane bit. For rowByte 0xE4 the
		// fields are 0, 1, 2, 3, so selector 1 gives 4 (Y) and selector 3 gives 1 (W).
		int lanes = 0;
		for (int f = 0; f < 4; ++f)
			if (((rowByte >> (2 * f)) & 3) == selector)
				lanes |= 8 >> f;
		return lanes;
	}

	void invalidUnpack(int format)
	{
		kvFail(FormatText(L"Vpu/Vif - Invalid Unpack! [%d]", format));
	}
} // namespace

// --------------------------------------------------------------------------------------
//  VifUnpackSSE_Base
// --------------------------------------------------------------------------------------
xMem VifUnpackSSE_Base::dstAddress() const { return xMem(xAddressExpr(dstReg, dstDisplacement)); }
xMem VifUnpackSSE_Base::srcAddress() const { return xMem(xAddressExpr(srcReg, srcDisplacement)); }

void VifUnpackSSE_Base::xUnpack(int format)
{
	switch (format)
	{
		case 0: xUnpackS32(); break;
		case 1: xUnpackS16(); break;
		case 2: xUnpackS8(); break;
		case 4: xUnpackV2_32(); break;
		case 5: xUnpackV2_16(); break;
		case 6: xUnpackV2_8(); break;
		case 8: xUnpackV3_32(); break;
		case 9: xUnpackV3_16(); break;
		case 10: xUnpackV3_8(); break;
		case 12: xUnpackV4_32(); break;
		case 13: xUnpackV4_16(); break;
		case 14: xUnpackV4_8(); break;
		case 15: xUnpackV4_5(); break;
		default: invalidUnpack(format); break;
	}
}

void VifUnpackSSE_Base::xWriteDest()
{
	if (IsDirectWrite())
		xMOVAPS.IndReg(dstAddress(), resultReg);
	else
		xMaskedWrite(resultReg);
}

void VifUnpackSSE_Base::xShiftRight(const xRegXmm& reg, int count)
{
	if (usn)
		xPSRL.D.XmmImm(reg, (uint8_t)count);
	else
		xPSRA.D.XmmImm(reg, (uint8_t)count);
}

void VifUnpackSSE_Base::xExtendBytes(const xRegXmm& reg)
{
	(usn ? xPMOVZX : xPMOVSX).ByteToDwordInd(reg, srcAddress());
}

void VifUnpackSSE_Base::xExtendWords(const xRegXmm& reg)
{
	(usn ? xPMOVZX : xPMOVSX).WordToDwordInd(reg, srcAddress());
}

void VifUnpackSSE_Base::xWidenWords(const xRegXmm& reg)
{
	// Doubling each word puts a copy in the upper half, and the shift brings it down with the
	// right extension: 0x8001 becomes 0x80018001, then 0xFFFF8001 signed or 0x00008001 unsigned.
	xPUNPCKLWD.RegReg(reg, reg);
	xShiftRight(reg, 16);
}

void VifUnpackSSE_Base::xWidenBytes(const xRegXmm& reg)
{
	// Two doublings fill the lane with the byte, so 0x80 becomes 0x80808080 and the shift by 24
	// leaves 0xFFFFFF80 signed or 0x00000080 unsigned.
	xPUNPCKLBW.RegReg(reg, reg);
	xPUNPCKLWD.RegReg(reg, reg);
	xShiftRight(reg, 24);
}

void VifUnpackSSE_Base::xClearW()
{
	xANDPS.RegInd(resultReg, xMem::FromPointer(xLaneSetMasks[14]));
}

void VifUnpackSSE_Base::xUnpackS32()
{
	// One 16-byte load serves four elements; the later ones only broadcast their lane (0x00, 0x55,
	// 0xAA, 0xFF). workReg must therefore survive the writes in between. Per-vector routines keep
	// loopIteration at 0 and load every time.
	if (loopIteration == 0)
		xMOVUPS.RegInd(workReg, srcAddress());
	xPSHUFD.RegRegImm(resultReg, workReg, uint8_t(0x55 * loopIteration));
}

void VifUnpackSSE_Base::xUnpackS16()
{
	if (hostSse41())
	{
		if (loopIteration == 0)
			xExtendWords(workReg);
		xPSHUFD.RegRegImm(resultReg, workReg, uint8_t(0x55 * loopIteration));
		return;
	}
	// Without SSE4.1 each element is loaded from its own address and only lane 0 is used, so
	// loopIteration plays no part here.
	xMovssLoad(workReg, srcAddress());
	xWidenWords(workReg);
	xPSHUFD.RegRegImm(resultReg, workReg, 0x00);
}

void VifUnpackSSE_Base::xUnpackS8()
{
	if (hostSse41())
	{
		if (loopIteration == 0)
			xExtendBytes(workReg);
		xPSHUFD.RegRegImm(resultReg, workReg, uint8_t(0x55 * loopIteration));
		return;
	}
	xMovssLoad(workReg, srcAddress());
	xWidenBytes(workReg);
	xPSHUFD.RegRegImm(resultReg, workReg, 0x00);
}

void VifUnpackSSE_Base::xUnpackV2_32()
{
	if (loopIteration == 0)
	{
		// The load holds two elements: 0x44 repeats the lower pair as X, Y, X, Y and 0xEE does the
		// same with the upper pair.
		xMOVUPS.RegInd(workReg, srcAddress());
		xPSHUFD.RegRegImm(resultReg, workReg, 0x44);
	}
	else
		xPSHUFD.RegRegImm(resultReg, workReg, 0xEE);
	if (IsProgram() && aligned)
		xClearW();
}

void VifUnpackSSE_Base::xUnpackV2_16()
{
	if (loopIteration == 0)
	{
		if (hostSse41())
			xExtendWords(workReg);
		else
		{
			xMOVUPS.RegInd(workReg, srcAddress());
			xWidenWords(workReg);
		}
		xPSHUFD.RegRegImm(resultReg, workReg, 0x44);
	}
	else
		xPSHUFD.RegRegImm(resultReg, workReg, 0xEE);
}

void VifUnpackSSE_Base::xUnpackV2_8()
{
	if (hostSse41())
	{
		if (loopIteration == 0)
			xExtendBytes(workReg);
		xPSHUFD.RegRegImm(resultReg, workReg, loopIteration ? 0xEE : 0x44);
		return;
	}
	xMovssLoad(workReg, srcAddress());
	xWidenBytes(workReg);
	xPSHUFD.RegRegImm(resultReg, workReg, 0x44);
}

void VifUnpackSSE_Base::xUnpackV3_32()
{
	// Sixteen bytes are read for a 12-byte element, so W receives the word that follows it. In a
	// program every second element has W cleared instead: the first, third and so on when aligned
	// is 1, the second, fourth and so on when it is 0.
	xMOVUPS.RegInd(resultReg, srcAddress());
	if (IsProgram() && loopIteration == 1 - aligned)
		xClearW();
}

void VifUnpackSSE_Base::xUnpackV3_16()
{
	// Four halfwords are widened even for V3, so W takes the one after the element. That is why
	// V4-16 can share this code.
	if (hostSse41())
		xExtendWords(resultReg);
	else
	{
		xMOVUPS.RegInd(resultReg, srcAddress());
		xWidenWords(resultReg);
	}
}

void VifUnpackSSE_Base::xUnpackV3_8()
{
	if (hostSse41())
		xExtendBytes(resultReg);
	else
	{
		xMovssLoad(resultReg, srcAddress());
		xWidenBytes(resultReg);
	}
}

void VifUnpackSSE_Base::xUnpackV4_32() { xMOVUPS.RegInd(resultReg, srcAddress()); }
void VifUnpackSSE_Base::xUnpackV4_16() { xUnpackV3_16(); }
void VifUnpackSSE_Base::xUnpackV4_8() { xUnpackV3_8(); }

void VifUnpackSSE_Base::xUnpackV4_5()
{
	// Each 5-bit field ends up in bits 3 to 7 of its lane and the top bit in bit 7 of W. The
	// shifts move the next field down each time, and the last pair clears what lies above the low
	// byte. For 0x8001 the result is X = 0x08, Y = 0, Z = 0, W = 0x80.
	xMovssLoad(workReg, srcAddress());
	xPSHUFD.RegRegImm(workReg, workReg, 0x00);
	xPSLL.D.XmmImm(workReg, 3);
	xMOVAPS.RegReg(resultReg, workReg);
	xPSRL.D.XmmImm(workReg, 8);
	xPSLL.D.XmmImm(workReg, 3);
	MergeXmmLanes(resultReg, workReg, 4); // Y
	xPSRL.D.XmmImm(workReg, 8);
	xPSLL.D.XmmImm(workReg, 3);
	MergeXmmLanes(resultReg, workReg, 2); // Z
	xPSRL.D.XmmImm(workReg, 8);
	xPSLL.D.XmmImm(workReg, 7);
	MergeXmmLanes(resultReg, workReg, 1); // W
	xPSLL.D.XmmImm(resultReg, 24);
	xPSRL.D.XmmImm(resultReg, 24);
}

// --------------------------------------------------------------------------------------
//  VifUnpackSSE_PerVector
// --------------------------------------------------------------------------------------
VifUnpackSSE_PerVector::VifUnpackSSE_PerVector(unsigned vif_, bool usn_, bool masked_, int cycleRow_)
	: vif(vif_ & 1)
	, cycleRow(cycleRow_)
{
	usn = usn_;
	masked = masked_;
}

void VifUnpackSSE_PerVector::xMaskedWrite(const xRegXmm& reg)
{
	// Result = (data & keepData) | (old & keepOld) | fill. The routine embeds only the array
	// addresses, so one routine serves any MASK, provided vifUnpackSetupMasks has filled the
	// arrays for the current registers.
	const int i = cycleRow * 4;
	xMOVAPS.RegInd(ScratchReg, dstAddress());
	xPAND.RegInd(reg, xMem::FromPointer(&vifMaskKeepData[vif][i]));
	xPAND.RegInd(ScratchReg, xMem::FromPointer(&vifMaskKeepOld[vif][i]));
	xPOR.RegInd(reg, xMem::FromPointer(&vifMaskFill[vif][i]));
	xPOR.RegReg(reg, ScratchReg);
	xMOVAPS.IndReg(dstAddress(), reg);
}

namespace
{
	void vifGenerateUnpackSSEGroup(unsigned vif, bool usn, bool masked, int cycleRow)
	{
		VifUnpackSSE_PerVector generator(vif, usn, masked, cycleRow);
		for (int format = 0; format < 16; ++format)
		{
			// Must match the index given in the header: unsigned, masked, format 12, row 2 is 128
			// + 64 + 48 + 2 = 242.
			VifUnpackSseFn& entry = vifUnpackSseTable[vif][(usn ? 128 : 0) + (masked ? 64 : 0) + format * 4 + cycleRow];
			entry = nullptr;
			if (vifUnpackElementSize[format] == 0)
				continue;
			xAlignRoutineStart();
			entry = reinterpret_cast<VifUnpackSseFn>(xWritePtr);
			generator.xUnpack(format);
			generator.xWriteDest();
			xReturn();
		}
	}

	RecompiledCodeReserve* vifUnpackSseReserve = nullptr;
} // namespace

void vifGenerateUnpackSSE()
{
	if (vifUnpackSseReserve)
		return;
	HostCpuCaps.Identify();
	if (DevConsoleEnabled)
		DevConsole.WriteLn("Generating SSE-optimized unpacking functions for VIF interpreters...");
	vifUnpackSseReserve = new RecompiledCodeReserve(L"VIF SSE-optimized Unpacking Functions", 0);
	vifUnpackSseReserve->SetProfilerName("iVIF-SSE");
	vifUnpackSseReserve->SetBlockSize(1);
	vifUnpackSseReserve->Reserve(0x20000);
	vifUnpackSseReserve->ThrowIfNotMapped();
	// Committed whole: generation must not depend on the page-fault handler.
	vifUnpackSseReserve->Commit();

	uint8_t* const start = static_cast<uint8_t*>(vifUnpackSseReserve->GetPtr());
	xWritePtr = start;
	for (unsigned vif = 0; vif < 2; ++vif)
		for (int usn = 0; usn < 2; ++usn)
			for (int masked = 0; masked < 2; ++masked)
				for (int row = 0; row < 4; ++row)
					vifGenerateUnpackSSEGroup(vif, usn != 0, masked != 0, row);
	// The table's routines are final from here on; nothing may be emitted into this reserve
	// afterwards.
	vifUnpackSseReserve->ForbidModification();

	if (DevConsoleEnabled)
	{
		DevConsole.WriteLn("Unpack function generation complete.  Generated function statistics:");
		DevConsole.Indent().WriteLn("Reserved buffer    : %u bytes @ 0x%08X\nx86 code generated : %u bytes\n",
			vifUnpackSseReserve->GetCommittedBytes(), (uint32_t)(uintptr_t)start, (uint32_t)(xWritePtr - start));
	}
}

// --------------------------------------------------------------------------------------
//  VifUnpackSSE_Dynarec
// --------------------------------------------------------------------------------------
VifUnpackSSE_Dynarec::VifUnpackSSE_Dynarec(nVifUnit& unit_, const nVifProgram& program_)
	: filling(program_.cl < program_.wl)
	, doMode(program_.mode & 3)
	, unit(unit_)
	, program(program_)
{
	usn = (program.unpackType >> 5) & 1;
	masked = (program.unpackType >> 4) & 1;
	aligned = program.aligned & 1;
}

namespace
{
	VifState& vifProgramState(const nVifUnit& unit) { return vifUnpackState(unit.index); }

	// The lanes of source into target; on a merge through ANDPS/XORPS the
	// source stays as it is, so no scratch copy is needed.
	void MergeMaskedLanes(int lanes, const xRegXmm& target, const xRegXmm& source)
	{
		MergeXmmLanes(target, source, lanes);
	}
} // namespace

void VifUnpackSSE_Dynarec::xMaskedWrite(const xRegXmm& reg)
{
	// MASK has four rows, so cycles from 4 on reuse row 3. A field of 0 passes data, 1 takes the
	// row, 2 the column and 3 keeps what is in memory.
	const uint32_t rowByte = (program.mask >> (8 * std::min(cycle, 3))) & 0xFF;
	const int rowLanes = masked ? maskLanes(rowByte, 1) : 0;
	const int colLanes = masked ? maskLanes(rowByte, 2) : 0;
	const int protLanes = masked ? maskLanes(rowByte, 3) : 0;
	const int dataLanes = masked ? maskLanes(rowByte, 0) : 15;
	if (masked)
	{
		MergeMaskedLanes(rowLanes, reg, RowReg);
		MergeMaskedLanes(colLanes, reg, ColumnReg[std::min(cycle, 3)]);
		if (protLanes)
		{
			xMOVAPS.RegInd(ScratchReg, dstAddress());
			MergeMaskedLanes(protLanes, reg, ScratchReg);
		}
	}
	if (doMode == 3)
	{
		// The data go out unchanged and stay in the row.
		if (dataLanes == 15)
			xMOVAPS.RegReg(RowReg, reg);
		else
			MergeXmmLanes(RowReg, reg, dataLanes);
	}
	else if (doMode)
	{
		if (dataLanes != 15)
		{
			// Only data lanes get the row added; zeros in the other lanes leave merged row, column
			// and old values as they are. ScratchReg may be reused because the old quadword has
			// already been merged.
			xMOVAPS.RegReg(ScratchReg, RowReg);
			xANDPS.RegInd(ScratchReg, xMem::FromPointer(xLaneSetMasks[dataLanes]));
			xPADDD.RegReg(reg, ScratchReg);
			if (doMode == 2)
				MergeXmmLanes(RowReg, reg, dataLanes);
		}
		else
		{
			// In mode 2 the sum becomes the new row, so values accumulate: a row of 10 with data 1
			// and 2 writes 11, then 13. Mode 1 leaves the row alone and would write 11 and 12.
			xPADDD.RegReg(reg, RowReg);
			if (doMode == 2)
				xMOVAPS.RegReg(RowReg, reg);
		}
	}
	xMOVAPS.IndReg(dstAddress(), reg);
}

void VifUnpackSSE_Dynarec::ModUnpack(int format, int pass)
{
	switch (format)
	{
		case 0:
		case 1:
		case 2:
			// Only pass 1, after a data write, moves on to the next lane of the shared load. V3-32
			// has no shared load but alternates as well, since xUnpackV3_32 picks the elements
			// with a cleared W by it.
			if (pass == 1)
				loopIteration = (loopIteration + 1) & 3;
			break;
		case 4:
		case 5:
		case 6:
		case 8:
			if (pass == 1)
				loopIteration = 1 - loopIteration;
			break;
		case 3:
		case 7:
		case 11:
			invalidUnpack(format);
			break;
		default:
			break;
	}
}

void VifUnpackSSE_Dynarec::xStoreRow()
{
	xMOVAPS.IndReg(xMem::FromPointer(vifProgramState(unit).row), RowReg);
	if (DevConsoleEnabled)
		DevConsole.WriteLn("nVif: writing back row reg! [doMode = %d]", doMode);
}

namespace
{
	// Keeps a displacement within a signed byte by moving the base register on.
	void ShiftAddressWindow(const xReg32& base, int32_t& displacement)
	{
		int32_t moved = 0;
		// A signed byte gives a shorter encoding than a 32-bit displacement. Steps of 240 bring
		// 128 to -112 and 400 to -80 (base moved by 480), so the result stays between -112 and
		// 127.
		while (displacement >= 128)
		{
			displacement -= 240;
			moved += 240;
		}
		if (moved)
			xADD.RegImm(base, moved);
	}
} // namespace

void VifUnpackSSE_Dynarec::CompileProgram()
{
	const int n = program.num ? program.num : 256;
	const int format = program.unpackType & 0x0F;
	int cl = program.cl, wl = program.wl;
	// CYCLE 0/0 is treated as 1/1, a plain contiguous write; with both at 0 the loop below would
	// never make progress.
	if (cl == 0 && wl == 0)
		cl = wl = 1;
	// When filling, a cycle is CL data writes followed by WL - CL fill writes. Otherwise it is WL
	// writes followed by a gap of CL - WL quadwords.
	const int blockSize = filling ? cl : wl;
	const int cycleLength = filling ? wl : cl;
	const int gap = cl - wl;
	// V4-5 ignores MODE. This has to come before the prologue and the body, as both, and
	// IsDirectWrite, depend on doMode.
	if (format == 15)
		doMode = 0;
	const VifState& state = vifProgramState(unit);

	// Prologue: row and the column values each write may use.
	int rowSel = 0, colSel = 0;
	for (int i = 0; i < 16; ++i)
	{
		const uint32_t s = (program.mask >> (2 * i)) & 3;
		rowSel |= (s == 1) << (i & 3);
		colSel |= (s == 2) << (i & 3);
	}
	if ((masked && rowSel) || doMode)
		xMOVAPS.RegInd(RowReg, xMem::FromPointer(state.row));
	if (masked && colSel)
	{
		// All four column values arrive in ColumnReg[0], and each row that needs one broadcasts
		// its own from there. Row 0 comes last because its broadcast overwrites the source.
		xMOVAPS.RegInd(ColumnReg[0], xMem::FromPointer(state.column));
		for (int r = 1; r < 4; ++r)
			if (wl > r && maskLanes((program.mask >> (8 * r)) & 0xFF, 2))
				xPSHUFD.RegRegImm(ColumnReg[r], ColumnReg[0], uint8_t(0x55 * r));
		if (wl >= 1 && maskLanes(program.mask & 0xFF, 2))
			xPSHUFD.RegRegImm(ColumnReg[0], ColumnReg[0], 0x00);
	}

	// Body.
	int remaining = n;
	cycle = 0;
	dstDisplacement = srcDisplacement = 0;
	const int size = vifUnpackElementSize[format];
	while (remaining > 0)
	{
		// Both windows are adjusted before the element code, since every address in it is formed
		// from the current displacements.
		ShiftAddressWindow(dstReg, dstDisplacement);
		ShiftAddressWindow(srcReg, srcDisplacement);
		if (cycle < blockSize)
		{
			ModUnpack(format, 0);
			xUnpack(format);
			xWriteDest();
			ModUnpack(format, 1);
			dstDisplacement += 16;
			srcDisplacement += size;
			remaining -= 1;
			if (++cycle == cycleLength)
				cycle = 0;
		}
		else if (filling)
		{
			// A fill write decodes the element at the current source position without advancing
			// the source or loopIteration, so the next data write decodes that same element.
			xUnpack(format);
			xWriteDest();
			dstDisplacement += 16;
			remaining -= 1;
			if (++cycle == wl)
				cycle = 0;
		}
		else
		{
			// Reached only when CL > WL; with CL = WL the write branch has already wrapped cycle
			// to 0. No gap is emitted after the last write because the loop has ended by then.
			dstDisplacement += 16 * gap;
			cycle = 0;
		}
	}

	// Modes 2 and 3 change the row in its register only, so it has to go back to the VIF state for
	// later unpacks.
	if (doMode >= 2)
		xStoreRow();
	xReturn();
}
