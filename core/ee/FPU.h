#pragma once

// The EE's floating-point coprocessor (COP1): its register file and the
// FCR31 bits the interpreter sets and clears.
//
// FpuRegisterFile is stored raw in savestates right after the IOP registers,
// so its layout is fixed and checked below.

#include <cstddef>
#include <cstdint>

// One FPU register: a single-precision value held as its bit pattern.
union FpuRegister
{
	uint32_t UL;
	int32_t SL;
	float f;
};
static_assert(sizeof(FpuRegister) == 4, "FPU registers are 32 bits");

struct FpuRegisterFile
{
	FpuRegister fpr[32];
	// Control registers: only 0 (implementation/revision, read-only) and
	// 31 (control and status) do anything.
	uint32_t fprc[32];
	FpuRegister ACC;      // accumulator of the ADDA/MADD family
	uint32_t accOverflow; // bit 0: the full-precision recompiler's ACC overflowed; the interpreter leaves it alone
};
static_assert(sizeof(FpuRegisterFile) == 264, "the FPU registers are a stored format of 264 bytes");
static_assert(offsetof(FpuRegisterFile, fpr) == 0x000, "layout");
static_assert(offsetof(FpuRegisterFile, fprc) == 0x080, "layout");
static_assert(offsetof(FpuRegisterFile, ACC) == 0x100, "layout");
static_assert(offsetof(FpuRegisterFile, accOverflow) == 0x104, "layout");

// 16-byte aligned for the SSE moves of generated code.
alignas(16) extern FpuRegisterFile fpuRegs;

// FCR31 bits.
enum FpuFcr31Bits : uint32_t
{
	FpuFlag_C = 0x00800000,  // condition of the compares
	FpuFlag_I = 0x00020000,  // invalid
	FpuFlag_D = 0x00010000,  // divide by zero
	FpuFlag_O = 0x00008000,  // overflow
	FpuFlag_U = 0x00004000,  // underflow
	FpuFlag_SI = 0x00000040, // sticky invalid
	FpuFlag_SD = 0x00000020, // sticky divide by zero
	FpuFlag_SO = 0x00000010, // sticky overflow
	FpuFlag_SU = 0x00000008, // sticky underflow
};

// Values the CPU reset puts into FCR0 and FCR31.
constexpr uint32_t FpuFcr0Reset = 0x2e00;
constexpr uint32_t FpuFcr31Reset = 0x01000001;
