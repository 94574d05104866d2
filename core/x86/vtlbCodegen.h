#pragma once

// Memory-access code for the recompilers. The generated code translates a
// guest address through the vtlb's virtual map inline: a plain page costs one
// table load and one add; a handler page sets the sign flag of that add and
// leaves through one of twelve shared dispatcher stubs, which call the
// handler and jump back through EBX.
//
// Registers: ECX guest address (then host address, or physical address for a
// handler); EAX map word, then the result of 8/16/32-bit reads; EDX the value
// of 8/16/32-bit writes, or for 64/128 bits a pointer to the data buffer
// (16-byte aligned for 128 bits); EBX the stubs' return address.
//
// 128-bit accesses are aligned moves: the address must have its low four
// bits clear, as the load/store translators make it.

#include <cstdint>

#include "x86emitter/x86emitter.h"

const int VtlbModeRead = 0;
const int VtlbModeWrite = 1;

// The 32-bit placeholder (MOV EBX, imm32) of the lookup: its location.
uint8_t* vtlbEmitLookup();
void vtlbEmitHandlerJump(int mode, int bits, bool sign);
void vtlbEmitDirectRead(int bits, bool sign);
void vtlbEmitDirectWrite(int bits);

// The complete indirect sequences (guest address in ECX at run time).
void vtlbEmitRead(int bits, bool sign);
void vtlbEmitReadWide(int bits);
void vtlbEmitWrite(int bits);

// Constant addresses: the map is read now.
void vtlbEmitConstRead(int bits, bool sign, uint32_t addr);
void vtlbEmitConstReadWide(int bits, uint32_t addr);
void vtlbEmitConstWrite(int bits, uint32_t addr);

// ECX guest address -> EAX physical address through the Goemon fix's map.
void vtlbEmitAddressTranslate();

// The dispatcher page: 12 stubs of 64 bytes, the rest INT3.
const uint32_t VtlbDispatcherStubSize = 64;
extern uint8_t vtlbDispatcherPage[4096];
const uint8_t* vtlbDispatcherAddress(int mode, int widthIndex, bool sign);

void vtlbEmitCopy64(const xMem& dst, const xMem& src);
void vtlbEmitCopy128(const xMem& dst, const xMem& src);

// One temporary XMM register for the scope: from the allocator, or XMM0
// saved to its slot and restored at the end when none is free.
class XmmScratchScope
{
public:
	XmmScratchScope();
	~XmmScratchScope();

	XmmScratchScope(const XmmScratchScope&) = delete;
	XmmScratchScope& operator=(const XmmScratchScope&) = delete;

	const xRegXmm& Reg() const { return m_reg; }
	bool FromAllocator() const { return m_allocated; }

private:
	xRegXmm m_reg;
	bool m_allocated;
};
