/*
 * Emits x86 code that reads and writes guest memory through the vtlb map. For an address known
 * only at run time, a lookup adds the map word to the address, a sign jump leaves for a stub on
 * handler pages, and otherwise a direct access follows; the stub rejoins just after that access.
 * For a constant address the same sum is done while emitting, so only a direct access or a handler
 * call comes out. The dispatcher page must be generated before any emitted indirect access runs,
 * because those jumps target fixed offsets in it.
 */
#include "x86/vtlbCodegen.h"

#include "Utilities/Assertions.h"
#include "Utilities/VirtualMemory.h"
#include "hw/Hw.h"
#include "memory/vtlb.h"
#include "settings/Config.h"
#include "x86/ee/EeRecServices.h"
#include "x86/RegisterAllocator.h"

#include <cstring>

alignas(4096) uint8_t vtlbDispatcherPage[4096];

namespace
{
	// The index selects both a handler table row and a dispatcher stub, so its order has to agree
	// with both layouts.
	int WidthIndex(int bits)
	{
		switch (bits)
		{
			case 8: return 0;
			case 16: return 1;
			case 32: return 2;
			case 64: return 3;
			case 128: return 4;
			default: return -1;
		}
	}

	int32_t AddressOf(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	const xMovExtendOp& Extend(bool sign)
	{
		return sign ? xMOVSX : xMOVZX;
	}

	// The handler row (width, mode) of the handler table.
	const void* HandlerRow(int widthIndex, int mode)
	{
		// Rows alternate read and write for each width: a 32-bit write has width index 2 and mode
		// 1, which gives row 2 * 2 + 1 = 5.
		const uint8_t* table = reinterpret_cast<const uint8_t*>(&vtlbRecord.vtlbHandlerTable);
		return table + (widthIndex * 2 + mode) * VtlbHandlerIdCount * sizeof(void*);
	}

	const void* HandlerOf(int widthIndex, int mode, uint32_t id)
	{
		const void* const* row = static_cast<const void* const*>(HandlerRow(widthIndex, mode));
		return row[id & 0x7F];
	}

	void EmitCallRel32(const void* target)
	{
		xWrite8(0xE8);
		// A relative call counts from the end of the instruction. The opcode byte is already out,
		// so that end is four bytes past the write pointer.
		xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
	}

	// Save slots of the eight XMM registers for XmmScratchScope.
	alignas(16) uint8_t xmmSaveArea[8][16];
} // namespace

// ---- indirect accesses ----

uint8_t* vtlbEmitLookup()
{
	// EBX takes the stubs' return address: a guest value cached there goes
	// home first.
	freeX86reg(EBX.Id);
	xMovRegReg(EAX, ECX);
	xSHR.RegImm(EAX, 12);
	xMovRegInd(EAX, xMem(EAX * 4 + AddressOf(vtlbRecord.vtlbVirtualMap)));
	// The load of EBX stands before the ADD, so the ADD is the last instruction to set flags and
	// its sign flag is what the handler jump tests. Nothing that changes flags may be emitted
	// between the two.
	xMovRegImm(EBX, static_cast<int32_t>(0xcdcdcdcdu));
	// The immediate is the last four bytes of the MOV. The caller patches it once the address
	// after the direct access is known.
	uint8_t* const placeholder = xWritePtr - 4;
	xADD.RegReg(ECX, EAX);
	return placeholder;
}

void vtlbEmitHandlerJump(int mode, int bits, bool sign)
{
	const uint8_t* target = vtlbDispatcherAddress(mode, WidthIndex(bits), sign);
	// The short form is two bytes long and its distance counts from its end, hence the + 2; a stub
	// beyond a signed byte's reach takes the 32-bit form.
	const intptr_t shortDistance = target - (xWritePtr + 2);
	if (shortDistance >= -128 && shortDistance <= 127)
	{
		xWrite8(0x78); // JS rel8
		xWrite8(static_cast<uint8_t>(shortDistance));
	}
	else
	{
		uint8_t* const field = xJccRel32(Cond_S, 0);
		xPatch32(field, static_cast<uint32_t>(target - (field + 4)));
	}
}

void vtlbEmitDirectRead(int bits, bool sign)
{
	switch (bits)
	{
		case 8: Extend(sign).RegInd8(EAX, xMem(ECX + 0)); break;
		case 16: Extend(sign).RegInd16(EAX, xMem(ECX + 0)); break;
		case 32: xMovRegInd(EAX, xMem(ECX + 0)); break;
		case 64: vtlbEmitCopy64(xMem(EDX + 0), xMem(ECX + 0)); break;
		case 128: vtlbEmitCopy128(xMem(EDX + 0), xMem(ECX + 0)); break;
		default: break;
	}
}

void vtlbEmitDirectWrite(int bits)
{
	switch (bits)
	{
		case 8: xMovIndReg(xMem(ECX + 0), DL); break;
		case 16: xMovIndReg(xMem(ECX + 0), DX); break;
		case 32: xMovIndReg(xMem(ECX + 0), EDX); break;
		case 64: vtlbEmitCopy64(xMem(ECX + 0), xMem(EDX + 0)); break;
		case 128: vtlbEmitCopy128(xMem(ECX + 0), xMem(EDX + 0)); break;
		default: break;
	}
}

namespace
{
	// Lookup, the jump to the stub, the direct access; the stub comes back
	// to the first byte after it.
	void EmitIndirect(int mode, int bits, bool sign)
	{
		uint8_t* const placeholder = vtlbEmitLookup();
		vtlbEmitHandlerJump(mode, bits, sign);
		if (mode == VtlbModeRead)
			vtlbEmitDirectRead(bits, sign);
		else
			vtlbEmitDirectWrite(bits);
		// The write pointer now stands just past the direct access, so a stub returning through
		// EBX skips that access.
		xPatch32(placeholder, static_cast<uint32_t>(AddressOf(xWritePtr)));
	}
} // namespace

void vtlbEmitRead(int bits, bool sign)
{
	// Sign is dropped for 32 bits because only 8 and 16-bit reads have signed stubs. A signed
	// 32-bit read would compute index 2 + 5 = 7, which is the 8-bit write stub.
	EmitIndirect(VtlbModeRead, bits, bits < 32 && sign);
}

void vtlbEmitReadWide(int bits)
{
	EmitIndirect(VtlbModeRead, bits, false);
}

void vtlbEmitWrite(int bits)
{
	EmitIndirect(VtlbModeWrite, bits, false);
}

// ---- constant addresses ----

namespace
{
	// Makes the same sum as the emitted lookup, wrapping at 32 bits; a negative result means a
	// handler page. The mapping found now is built into the code, so a later change to the map
	// does not reach it.
	uint32_t HostAddressOf(uint32_t addr, uint32_t& word)
	{
		word = static_cast<uint32_t>(vtlbRecord.vtlbVirtualMap[addr >> VtlbPageBits]);
		return addr + word;
	}

	void EmitHandlerCall(int mode, int bits, uint32_t word, uint32_t host)
	{
		const uint32_t id = word & 0xFF;
		// The map word added the handler id and the flag to the address; taking both off again
		// leaves the physical address, as the stubs do at run time.
		const uint32_t physical = host - id - VtlbHandlerFlag;
		recFlushBeforeCall(FLUSH_FREE_XMM | FLUSH_FREE_MMX | 0x040);
		xMovRegImm(ECX, static_cast<int32_t>(physical));
		// The handler is looked up now and called directly, whereas the stubs read the table on
		// each call.
		EmitCallRel32(HandlerOf(WidthIndex(bits), mode, id));
	}
} // namespace

void vtlbEmitConstRead(int bits, bool sign, uint32_t addr)
{
	uint32_t word;
	const uint32_t host = HostAddressOf(addr, word);
	if (static_cast<int32_t>(host) >= 0)
	{
		const xMem mem(static_cast<int32_t>(host));
		switch (bits)
		{
			case 8: Extend(sign).RegInd8(EAX, mem); break;
			case 16: Extend(sign).RegInd16(EAX, mem); break;
			case 32: xMovRegInd(EAX, mem); break;
			default: break;
		}
		return;
	}

	const uint32_t physical = host - (word & 0xFF) - VtlbHandlerFlag;
	// With the IntcStat speedhack off, a 32-bit read of this register loads its storage directly,
	// without the flush and the handler call.
	if (bits == 32 && !EmuConfig.Speedhacks.IntcStat && physical == INTC_STAT)
	{
		xMovRegInd(EAX, xMem32::FromPointer(&eeHwReg32(INTC_STAT)));
		return;
	}
	EmitHandlerCall(VtlbModeRead, bits, word, host);
	// The handler's result counts only in AL or AX here, so it is widened to fill EAX just as a
	// direct read would.
	if (bits == 8)
		Extend(sign).RegReg8(EAX, AL);
	else if (bits == 16)
		Extend(sign).RegReg16(EAX, AX);
}

void vtlbEmitConstReadWide(int bits, uint32_t addr)
{
	uint32_t word;
	const uint32_t host = HostAddressOf(addr, word);
	if (static_cast<int32_t>(host) >= 0)
	{
		const xMem mem(static_cast<int32_t>(host));
		if (bits == 64)
			vtlbEmitCopy64(xMem(EDX + 0), mem);
		else if (bits == 128)
			vtlbEmitCopy128(xMem(EDX + 0), mem);
		return;
	}
	EmitHandlerCall(VtlbModeRead, bits, word, host);
}

void vtlbEmitConstWrite(int bits, uint32_t addr)
{
	uint32_t word;
	const uint32_t host = HostAddressOf(addr, word);
	if (static_cast<int32_t>(host) >= 0)
	{
		const xMem mem(static_cast<int32_t>(host));
		switch (bits)
		{
			case 8: xMovIndReg(mem, DL); break;
			case 16: xMovIndReg(mem, DX); break;
			case 32: xMovIndReg(mem, EDX); break;
			case 64: vtlbEmitCopy64(mem, xMem(EDX + 0)); break;
			case 128: vtlbEmitCopy128(mem, xMem(EDX + 0)); break;
			default: break;
		}
		return;
	}
	EmitHandlerCall(VtlbModeWrite, bits, word, host);
}

void vtlbEmitAddressTranslate()
{
	kvAssertMsg(vtlbRecord.vtlbPhysicalMap != nullptr, L"address translation without the physical map");
	xMovRegReg(EAX, ECX);
	// ECX keeps only the page offset, so the guest address is lost. For 0x00123456 the map entry
	// is number 0x123 and the offset is 0x456; the OR equals an addition as long as the entry's
	// low twelve bits are clear.
	xAND.RegImm(ECX, 0xFFF);
	xSHR.RegImm(EAX, 12);
	xMovRegInd(EAX, xMem(EAX * 4 + AddressOf(vtlbRecord.vtlbPhysicalMap)));
	xOR.RegReg(EAX, ECX);
}

// ---- dispatchers ----

const uint8_t* vtlbDispatcherAddress(int mode, int widthIndex, bool sign)
{
	// Stubs 0-4 are the unsigned reads, 5 and 6 the signed 8 and 16-bit reads, 7-11 the writes. A
	// 32-bit write is 7 + 2 = 9, at offset 576.
	return vtlbDispatcherPage + VtlbDispatcherStubSize * (mode * 7 + widthIndex + 5 * (sign ? 1 : 0));
}

void vtlbGenerateDispatchers()
{
	// Set only once the page is executable: a change the host refused (and reported) is tried again
	// by the next call rather than leaving stubs that would fault when generated code calls them.
	static bool generated = false;
	if (generated)
		return;

	if (!HostMemProtect(vtlbDispatcherPage, sizeof(vtlbDispatcherPage), PageAccess_ReadWrite()))
		return;
	std::memset(vtlbDispatcherPage, 0xCC, sizeof(vtlbDispatcherPage));

	// The emitter has one write pointer. It is borrowed for the stubs and must be put back, or the
	// next emitted code would land in this page.
	uint8_t* const saved = xWritePtr;
	for (int mode = 0; mode < 2; ++mode)
		for (int w = 0; w < 5; ++w)
			for (int sign = 0; sign < 2; ++sign)
			{
				if (sign && (mode != VtlbModeRead || w > 1))
					continue;
				xWritePtr = const_cast<uint8_t*>(vtlbDispatcherAddress(mode, w, sign));
				// AL is the low byte of the map word, the handler id. The lookup added the whole
				// word to ECX, so the id comes off along with the flag.
				xMOVZX.RegReg8(EAX, AL);
				xSUB.RegImm(ECX, static_cast<int32_t>(VtlbHandlerFlag));
				xSUB.RegReg(ECX, EAX);
				xCALL.Ind(xMem(EAX * 4 + AddressOf(HandlerRow(w, mode))));
				// The return lands past the direct access that would have widened the value, so
				// the stub has to do it.
				if (mode == VtlbModeRead && w == 0)
					Extend(sign).RegReg8(EAX, AL);
				else if (mode == VtlbModeRead && w == 1)
					Extend(sign).RegReg16(EAX, AX);
				xJmpReg(EBX);
			}
	// Nothing writes here any more.
	xWritePtr = saved;

	generated = HostMemProtect(vtlbDispatcherPage, sizeof(vtlbDispatcherPage), PageAccess_ReadOnly().Execute());
}

// ---- copies ----

void vtlbEmitCopy64(const xMem& dst, const xMem& src)
{
	// Only a register that is already free is taken. This copy can sit on the path a handler page
	// jumps over, and an eviction emitted here would happen on one path only.
	if (!mmxRegsUsed && hasFreeXMMreg())
	{
		const int x = allocTempXMMreg(false, -1);
		xMOVLPS.RegInd(xRegXmm(x), src);
		xMOVLPS.IndReg(dst, xRegXmm(x));
		freeXMMreg(x);
		return;
	}
	if (hasFreeMMXreg())
	{
		const int m = getFreeMMXreg();
		mmxRegTable[m] = {1, static_cast<uint8_t>(MMX_TEMP), 0, 1, 0};
		setMmxUsed();
		xSimdOpcode(0, 0x6F).RegInd(xRegMmx(m), src); // MOVQ mm, [src]
		// Opcode 7F stores, yet the MMX register is still encoded as the register operand, hence
		// RegInd with the destination.
		xSimdOpcode(0, 0x7F).RegInd(xRegMmx(m), dst); // MOVQ [dst], mm
		mmxRegTable[m].inuse = 0;
		return;
	}
	xMem srcHigh(src), dstHigh(dst);
	srcHigh.AddDisplacement(4);
	dstHigh.AddDisplacement(4);
	// The last resort overwrites EAX, so neither operand may be addressed through EAX on this
	// path.
	xMovRegInd(EAX, xMem32(src));
	xMovIndReg(xMem32(dst), EAX);
	xMovRegInd(EAX, xMem32(srcHigh));
	xMovIndReg(xMem32(dstHigh), EAX);
}

void vtlbEmitCopy128(const xMem& dst, const xMem& src)
{
	XmmScratchScope scratch;
	xMOVAPS.RegInd(scratch.Reg(), src);
	xMOVAPS.IndReg(dst, scratch.Reg());
}

XmmScratchScope::XmmScratchScope()
	: m_reg(0)
	, m_allocated(hasFreeXMMreg())
{
	if (m_allocated)
	{
		m_reg = xRegXmm(allocTempXMMreg(false, -1));
		return;
	}
	// The constructor emits the save and the destructor emits the restore, so the code between
	// them must run straight through. Scopes that fall back to XMM0 must not nest, as they share
	// this one slot.
	xMOVAPS.IndReg(xMem::FromPointer(xmmSaveArea[0]), XMM0);
}

XmmScratchScope::~XmmScratchScope()
{
	if (m_allocated)
		freeXMMreg(m_reg.Id);
	else
		xMOVAPS.RegInd(XMM0, xMem::FromPointer(xmmSaveArea[0]));
}
