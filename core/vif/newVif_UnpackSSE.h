#pragma once

// Generators of SSE unpack code: the element code of every format, in its
// SSE4.1 and plain forms, and the write of the finished quadword. One
// generator makes the per-vector routines of the MODE-0 interpreter loops,
// the other the straight-line program of one whole UNPACK.

#include "vif/newVif.h"

#include "x86emitter/x86types.h"

#include <cstdint>

// A generated per-vector routine or program: (destination, source) in ECX, EDX.
typedef void(__attribute__((fastcall)) * VifUnpackSseFn)(void* destination, const void* source);

// Per VIF: index usn * 128 + m * 64 + format * 4 + cycle row; formats 3, 7
// and 11 are null. Filled once by vifGenerateUnpackSSE.
extern VifUnpackSseFn vifUnpackSseTable[2][256];

// Generates the per-vector routines of both VIFs once per process.
void vifGenerateUnpackSSE();

class VifUnpackSSE_Base
{
public:
	bool usn = false;
	bool masked = false;
	int loopIteration = 0; // lane of the current element in the last shared load
	int aligned = 0;
	int32_t dstDisplacement = 0; // from the destination register
	int32_t srcDisplacement = 0; // from the source register
	xReg32 dstReg{1};            // ECX
	xReg32 srcReg{2};            // EDX
	xRegXmm resultReg{0};
	xRegXmm workReg{1};

	virtual ~VifUnpackSSE_Base() = default;

	// The element code of one format (vn * 4 + vl).
	virtual void xUnpack(int format);
	virtual bool IsDirectWrite() const = 0;
	virtual void xWriteDest();
	virtual void xMaskedWrite(const xRegXmm& reg) = 0;
	virtual void xShiftRight(const xRegXmm& reg, int count);
	virtual void xExtendBytes(const xRegXmm& reg);
	virtual void xExtendWords(const xRegXmm& reg);

	virtual void xUnpackS32();
	virtual void xUnpackS16();
	virtual void xUnpackS8();
	virtual void xUnpackV2_32();
	virtual void xUnpackV2_16();
	virtual void xUnpackV2_8();
	virtual void xUnpackV3_32();
	virtual void xUnpackV3_16();
	virtual void xUnpackV3_8();
	virtual void xUnpackV4_32();
	virtual void xUnpackV4_16();
	virtual void xUnpackV4_8();
	virtual void xUnpackV4_5();

protected:
	xMem dstAddress() const;
	xMem srcAddress() const;
	// Plain-SSE2 widening of the low words / bytes of reg to 32-bit lanes.
	void xWidenWords(const xRegXmm& reg);
	void xWidenBytes(const xRegXmm& reg);
	// Clears lane W of the result.
	void xClearW();
	// In compiled programs only: the W quirks of V2-32 and V3-32.
	virtual bool IsProgram() const { return false; }
};

// The 16 routines of one (usn, m, cycle row) group for one VIF.
class VifUnpackSSE_PerVector : public VifUnpackSSE_Base
{
public:
	unsigned vif;
	int cycleRow;

	VifUnpackSSE_PerVector(unsigned vif, bool usn, bool masked, int cycleRow);

	bool IsDirectWrite() const override { return !masked; }
	void xMaskedWrite(const xRegXmm& reg) override;
};

// The program of one unpack key.
class VifUnpackSSE_Dynarec : public VifUnpackSSE_Base
{
public:
	bool filling;
	int doMode;
	nVifUnit& unit;
	const nVifProgram& program;
	int cycle = 0;

	VifUnpackSSE_Dynarec(nVifUnit& unit, const nVifProgram& program);

	bool IsDirectWrite() const override { return !doMode && !masked; }
	void xMaskedWrite(const xRegXmm& reg) override;

	// Emits the whole program at xWritePtr.
	void CompileProgram();
	void ModUnpack(int format, int pass);
	void xStoreRow();

protected:
	bool IsProgram() const override { return true; }
};
