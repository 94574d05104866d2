#pragma once

// What the MMI translations share: register copies, the temporaries, the
// aliasing rule of two-operand operations, the hand-over of a result built
// in a temporary, and the fallback to the interpreter routine. Every entry
// point gets its operands from recMmiOp and ends with mmiDone.

#include "ee/R5900OpcodeTables.h"
#include "x86/ee/EeRecFpu.h"
#include "x86/ee/EeRecMmiOp.h"

#include "x86emitter/x86emitter.h"

#include <cstdint>
#include <initializer_list>

inline xRegXmm mmiX(int xmmreg)
{
	return xRegXmm(xmmreg);
}

// MOVAPS d, s; nothing when they are the same register.
void mmiCopy(int d, int s);

bool mmiHasSse41();
bool mmiHasSsse3();

// A temporary XMM register holding integer data, from the FPU frame's
// temporaries: when the allocator has none (every register needed), one
// outside the instruction's operands and `keep` (at most two) is borrowed,
// saved now and given back by Release.
class MmiTempXmm
{
public:
	explicit MmiTempXmm(const MmiOpInfo& info, std::initializer_list<int> keep = {});
	MmiTempXmm(const MmiTempXmm&) = delete;
	MmiTempXmm& operator=(const MmiTempXmm&) = delete;

	int reg() const { return m_temp.reg(); }
	xRegXmm xmm() const { return m_temp.xmm(); }
	bool borrowed() const { return m_temp.borrowed(); }
	// Frees the register (a borrowed one gets its value back); once.
	void Release() { m_temp.Release(); }
	// The temporary becomes rd's register: it takes over the table entry of
	// dReg, which is freed. A borrowed one is copied into dReg instead.
	// Returns the register that holds rd afterwards.
	int BecomeRd(int dReg);

private:
	FpuTempXmm m_temp;
};

// d <- s op t for any aliasing of the three (a non-commutative op with
// d = t != s copies t into a temporary first).
void mmiBinary(const xSimdOpcode& op, const MmiOpInfo& info, int d, int s, int t, bool commutative);
inline void mmiBinary(const xSimdOpcode& op, const MmiOpInfo& info, bool commutative)
{
	mmiBinary(op, info, info.dReg(), info.sReg(), info.tReg(), commutative);
}

// The instruction through its interpreter routine: rd (when written and not
// r0) is written back and stops being known or cached,
// then everything is flushed and the routine called; the block goes on.
void mmiCallInterpreter(bool writesRd);

// End of an entry point: the needed marks go.
void mmiDone();

// Known-constant state of rd's low 64 bits set at translation time; its
// cached copies go (the XMM copy written back first).
void mmiSetRdConst(int rd, uint64_t value);

// The 16-byte constant of four 0x0000FFFF words.
alignas(16) extern const uint32_t mmiLowHalfwordMask[4];
