#pragma once

// Fields of a VU instruction word. An instruction pair is 8 bytes: the lower
// word first, then the upper word, whose top five bits are the pair's
// control bits.

#include <cstdint>

namespace VuField
{
	// Control bits of the upper word.
	constexpr uint32_t IBit = 1u << 31; // the lower word is the value for I
	constexpr uint32_t EBit = 1u << 30; // end after the next pair
	constexpr uint32_t MBit = 1u << 29; // VU0: a waiting COP2 instruction may pass
	constexpr uint32_t DBit = 1u << 28; // debug break, when enabled in FBRST
	constexpr uint32_t TBit = 1u << 27; // trap break, when enabled in FBRST

	// dest bits as field masks.
	constexpr uint32_t DestX = 8, DestY = 4, DestZ = 2, DestW = 1;

	constexpr uint32_t UpperOpcode(uint32_t code) { return code & 63; }
	constexpr uint32_t LowerOpcode(uint32_t code) { return code >> 25; }
	constexpr uint32_t SpecialOpcode(uint32_t code) { return code & 63; }
	constexpr uint32_t ExtOpcode(uint32_t code) { return (code >> 6) & 31; }

	constexpr uint32_t Bc(uint32_t code) { return code & 3; }
	constexpr uint32_t Fd(uint32_t code) { return (code >> 6) & 31; }
	constexpr uint32_t Fs(uint32_t code) { return (code >> 11) & 31; }
	constexpr uint32_t Ft(uint32_t code) { return (code >> 16) & 31; }
	constexpr uint32_t Dest(uint32_t code) { return (code >> 21) & 15; }
	// Whether dest selects field f (0 x, 1 y, 2 z, 3 w).
	constexpr bool DestHas(uint32_t code, unsigned field) { return (Dest(code) >> (3 - field)) & 1; }

	// VI numbers: the low four bits of the five-bit register fields.
	constexpr uint32_t Id(uint32_t code) { return (code >> 6) & 15; }
	constexpr uint32_t Is(uint32_t code) { return (code >> 11) & 15; }
	constexpr uint32_t It(uint32_t code) { return (code >> 16) & 15; }

	// Single-field selectors: 0 x, 1 y, 2 z, 3 w.
	constexpr uint32_t Fsf(uint32_t code) { return (code >> 21) & 3; }
	constexpr uint32_t Ftf(uint32_t code) { return (code >> 23) & 3; }

	constexpr int32_t Imm5(uint32_t code) { return (int32_t)(code << 21) >> 27; }
	constexpr int32_t Imm11(uint32_t code) { return (int32_t)(code << 21) >> 21; }
	constexpr uint32_t Imm12(uint32_t code) { return ((code >> 10) & 0x800) | (code & 0x7FF); }
	constexpr uint32_t Imm15(uint32_t code) { return ((code >> 10) & 0x7800) | (code & 0x7FF); }
	constexpr uint32_t Imm24(uint32_t code) { return code & 0xFFFFFF; }
} // namespace VuField
