// The extended-code engine: cheat codes of one or more lines, run one line
// (one table entry) at a time over EE memory.

#include "system/Patch.h"

#include <algorithm>

// Callers of RunExtendedCode share this one state, so the lines of a code must arrive in order,
// with no other extended code between them.
ExtendedCodeState extendedCodeState;

namespace
{
	constexpr uint32_t AddressMask = 0x0FFFFFFF;
	// A 5-command copies at most this many bytes (all of EE RAM).
	constexpr uint32_t MaxCopyBytes = 0x02000000;

	struct Engine
	{
		ExtendedCodeState& s;
		PatchMemory& mem;

		// A refused read leaves the preset 0, so a pointer that cannot be read counts as a null
		// pointer.
		uint32_t Read(uint32_t address, unsigned bytes)
		{
			uint64_t value = 0;
			mem.Read(address, bytes, value);
			return (uint32_t)value;
		}
		void Write(uint32_t address, unsigned bytes, uint32_t value) { mem.Write(address, bytes, value); }
		// The sum wraps at the access width, because EE memory narrows what it stores: byte 0x05
		// minus 7 is 0xFFFFFFFE and is stored as 0xFE.
		void Add(uint32_t address, unsigned bytes, uint32_t delta) { Write(address, bytes, Read(address, bytes) + delta); }

		static bool ValidPointer(uint32_t p) { return (p & 0x0FFFFFFC) != 0; }

		static unsigned SizeBytes(uint32_t size) { return size == 0 ? 1 : size == 1 ? 2
				: size == 2                                                         ? 4
																					: 0; }

		// Tests the pointer, not s.address, because a null pointer plus an offset looks like a
		// usable address. Pending is cleared even when nothing is written.
		void FinalPointerWrite()
		{
			s.pending = 0;
			const unsigned bytes = SizeBytes(s.writeSize);
			if (ValidPointer(s.lastPointer) && bytes)
				Write(s.address, bytes, s.value);
		}

		void PointerSecondLine(uint32_t a, uint32_t d)
		{
			const uint32_t p = Read(s.address, 4);
			s.lastPointer = p;
			if (s.value == 0)
			{
				s.pending = 0;
				if (!ValidPointer(p))
					return;
				// The size of the offset picks both width and scale: 0x20 writes a byte at p +
				// 0x20, 0x100 a halfword at p + 0x200, 0x1000 a word at p + 0x4000.
				if (a < 0x100)
					Write(p + a, 1, d);
				else if (a < 0x1000)
					Write(p + 2 * a, 2, d);
				else
					Write(p + 4 * a, 4, d);
				return;
			}
			// a = 0x00020003 means a 4-byte write behind three pointers: one was read above, one
			// further line brings the other two. A count of 0 becomes 1, or the decrement would
			// wrap.
			s.count = (a & 0xFFFF) ? (a & 0xFFFF) : 1;
			s.writeSize = (a >> 16) & 0xF;
			s.address = p + d;
			if (--s.count == 0)
				FinalPointerWrite();
			else
				s.pending = ValidPointer(p) ? 0x6001 : 0;
		}

		// A line brings up to two offsets, a then d. While pointers remain, pending stays 0x6001
		// and the next line continues from s.address.
		void PointerFurtherLine(uint32_t a, uint32_t d)
		{
			uint32_t p = Read(s.address & AddressMask, 4);
			s.lastPointer = p;
			s.address = p + a;
			if (--s.count != 0)
			{
				p = Read(s.address, 4);
				s.lastPointer = p;
				s.address = p + d;
				--s.count;
			}
			if (s.count == 0)
				FinalPointerWrite();
		}

		void Complete(uint32_t a, uint32_t d)
		{
			const uint32_t command = s.pending;
			s.pending = 0;
			switch (command)
			{
				case 0x3040: Add(s.address, 4, a); break;
				case 0x3050: Add(s.address, 4, (uint32_t)-a); break;
				case 0x4000:
					for (uint32_t k = 0; k < s.count; ++k)
						Write(s.address + k * s.value, 4, a + k * d);
					break;
				case 0x5000:
					for (uint32_t k = 0; k < std::min(s.count, MaxCopyBytes); ++k)
					{
						uint64_t byte = 0;
						if (!mem.Read(s.address + k, 1, byte) || !mem.Write(d + k, 1, byte))
							break; // the rest of the copy lies outside memory too
					}
					break;
				case 0x6000:
					s.pending = command;
					PointerSecondLine(a, d);
					break;
				case 0x6001:
					s.pending = command;
					PointerFurtherLine(a, d);
					break;
				default: break;
			}
		}

		void Start(uint32_t a, uint32_t d)
		{
			const uint32_t at = a & AddressMask;
			switch (a >> 28)
			{
				case 0x0: Write(at, 1, d & 0xFF); break;
				case 0x1: Write(at, 2, d & 0xFFFF); break;
				case 0x2: Write(at, 4, d); break;
				case 0x3:
					// Here d is the address and the amount sits in the low bits of a. A 32-bit
					// amount does not fit there, so 0x3040 and 0x3050 take it from the next line.
					switch (a >> 16)
					{
						case 0x3000: Add(d, 1, a & 0xFF); break;
						case 0x3010: Add(d, 1, (uint32_t) - (a & 0xFF)); break;
						case 0x3020: Add(d, 2, a & 0xFFFF); break;
						case 0x3030: Add(d, 2, (uint32_t) - (a & 0xFFFF)); break;
						case 0x3040:
						case 0x3050:
							s.address = d;
							s.pending = a >> 16;
							break;
						default: break;
					}
					break;
				case 0x4:
					s.address = at;
					// d = 0x00100004 gives 16 writes that lie 4 * 4 = 16 bytes apart; the next
					// line brings the first value and its increment.
					s.count = d >> 16;
					s.value = (d & 0xFFFF) * 4;
					s.pending = 0x4000;
					break;
				case 0x5:
					s.address = at;
					s.count = d;
					s.pending = 0x5000;
					break;
				case 0x6:
					s.address = at;
					s.value = d;
					s.count = 0;
					s.pending = 0x6000;
					break;
				case 0x7:
				{
					// d = 0x00300FF0 gives t = 3, an AND of the halfword with 0x0FF0. Above 5,
					// memory is not touched.
					const uint32_t t = (d >> 20) & 0xF;
					const unsigned bytes = (t & 1) ? 2 : 1;
					const uint32_t v = d & (bytes == 2 ? 0xFFFF : 0xFF);
					const uint32_t old = t <= 5 ? Read(at, bytes) : 0;
					if (t == 0 || t == 1)
						Write(at, bytes, old | v);
					else if (t == 2 || t == 3)
						Write(at, bytes, old & v);
					else if (t == 4 || t == 5)
						Write(at, bytes, old ^ v);
					break;
				}
				case 0x8:
				case 0x9:
				case 0xA:
				case 0xB:
				case 0xC:
				case 0xD:
				{
					const uint32_t top = d >> 16;
					if ((top == 0 || top == 0x10 || top == 0x20 || top == 0x30) && Read(at, 2) != (d & 0xFFFF))
						s.skipCount = 1;
					break;
				}
				case 0xE:
					// a = 0xE0050001 skips the next 5 lines when the halfword at the address in d
					// is not 1.
					if (d < 0x40000000 && Read(d & AddressMask, 2) != (a & 0xFFFF))
						s.skipCount = (a >> 16) & 0xFFF;
					break;
				default: break;
			}
		}
	};
} // namespace

void RunExtendedCode(const PatchEntry& entry, PatchMemory& ee)
{
	ExtendedCodeState& s = extendedCodeState;
	// Checked before anything else, so a skipped line neither starts nor completes a code.
	if (s.skipCount > 0)
	{
		--s.skipCount;
		return;
	}
	Engine engine{s, ee};
	const uint32_t a = entry.address;
	const uint32_t d = (uint32_t)entry.data;
	if (s.pending)
		engine.Complete(a, d);
	else
		engine.Start(a, d);
}
