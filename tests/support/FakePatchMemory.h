#pragma once

// A small guest memory for the patch tests and the patch fuzz entry: a byte
// array at a base address, everything else outside the map. Counts writes.

#include "system/Patch.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace KvTest
{
	class FakePatchMemory : public PatchMemory
	{
	public:
		uint32_t base;
		std::vector<uint8_t> bytes;
		int writes = 0;
		int refused = 0;

		FakePatchMemory(uint32_t baseAddress, uint32_t size)
			: base(baseAddress)
			, bytes(size)
		{
		}

		bool Inside(uint32_t address, unsigned size) const
		{
			return address >= base && address - base <= bytes.size() && size <= bytes.size() - (address - base);
		}

		bool Read(uint32_t address, unsigned size, uint64_t& value) override
		{
			value = 0;
			if (!Inside(address, size))
				return ++refused, false;
			std::memcpy(&value, &bytes[address - base], size);
			return true;
		}

		bool Write(uint32_t address, unsigned size, uint64_t value) override
		{
			if (!Inside(address, size))
				return ++refused, false;
			std::memcpy(&bytes[address - base], &value, size);
			++writes;
			return true;
		}

		uint32_t Word(uint32_t address) const
		{
			uint32_t v = 0;
			if (Inside(address, 4))
				std::memcpy(&v, &bytes[address - base], 4);
			return v;
		}
		void SetWord(uint32_t address, uint32_t v)
		{
			if (Inside(address, 4))
				std::memcpy(&bytes[address - base], &v, 4);
		}
	};
} // namespace KvTest
