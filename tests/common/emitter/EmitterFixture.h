#pragma once

// A code buffer for emitter tests: emit one form at a time and read its bytes,
// or run the emitted code (the buffer is executable).

#include "GasOracle.h"
#include "x86emitter/x86emitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace KvTest
{
	class CodeBuffer
	{
	public:
		static const size_t Size = 1 << 20;

		CodeBuffer()
		{
			void* p = mmap(nullptr, Size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			m_base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
			Rewind();
		}
		~CodeBuffer()
		{
			if (m_base)
				munmap(m_base, Size);
		}
		CodeBuffer(const CodeBuffer&) = delete;
		CodeBuffer& operator=(const CodeBuffer&) = delete;

		uint8_t* Base() const { return m_base; }
		// Filled with INT3 so a stray jump traps.
		void Rewind()
		{
			if (m_base)
				std::memset(m_base, 0xCC, Size);
			xWritePtr = m_base;
		}

		// The bytes one call of `emit` writes.
		std::vector<uint8_t> Emit(const std::function<void()>& emit)
		{
			uint8_t* start = xWritePtr;
			emit();
			return std::vector<uint8_t>(start, xWritePtr);
		}

	private:
		uint8_t* m_base = nullptr;
	};

	// One emitted form and the AT&T text GNU as should turn into the same bytes.
	struct OracleCase
	{
		std::string text;
		std::function<void()> emit;
	};

	// Compares every case against GNU as; skips the test when the tools are absent.
	inline void CheckAgainstGas(const std::vector<OracleCase>& cases)
	{
		if (!GasAvailable())
			GTEST_SKIP() << "GNU as/objcopy/nm not found: encoding oracle skipped";
		std::vector<std::string> lines;
		for (const auto& c : cases)
			lines.push_back(c.text);
		std::string error;
		const auto expected = GasAssemble(lines, error);
		ASSERT_EQ(expected.size(), cases.size()) << error;
		CodeBuffer buffer;
		ASSERT_NE(buffer.Base(), nullptr);
		int failures = 0;
		for (size_t i = 0; i < cases.size(); ++i)
		{
			const auto got = buffer.Emit(cases[i].emit);
			if (got != expected[i] && ++failures <= 40)
				ADD_FAILURE() << cases[i].text << "\n  as:      " << HexBytes(expected[i]) << "\n  emitter: " << HexBytes(got);
		}
		EXPECT_EQ(failures, 0) << "of " << cases.size() << " cases";
	}

	// Memory shapes in both notations.
	struct MemShape
	{
		xAddressExpr expr;
		std::string att;
	};

	inline const char* Reg32Name(int id)
	{
		static const char* names[] = {"%eax", "%ecx", "%edx", "%ebx", "%esp", "%ebp", "%esi", "%edi"};
		return names[id & 7];
	}
	inline const char* Reg16Name(int id)
	{
		static const char* names[] = {"%ax", "%cx", "%dx", "%bx", "%sp", "%bp", "%si", "%di"};
		return names[id & 7];
	}
	inline const char* Reg8Name(int id)
	{
		static const char* names[] = {"%al", "%cl", "%dl", "%bl", "%ah", "%ch", "%dh", "%bh"};
		return names[id & 7];
	}
	inline std::string RegName(int size, int id)
	{
		switch (size)
		{
			case 1: return Reg8Name(id);
			case 2: return Reg16Name(id);
			case 8: return "%mm" + std::to_string(id);
			case 16: return "%xmm" + std::to_string(id);
			default: return Reg32Name(id);
		}
	}

	// Every addressing shape: each register alone and with 8- and 32-bit
	// displacements at the byte boundaries, base + index with every scale,
	// ESP and EBP as base, index without base, multipliers 3/5/9, absolute.
	inline std::vector<MemShape> AllMemShapes()
	{
		std::vector<MemShape> shapes;
		const int32_t disps[] = {0, 8, 127, 128, -128, -129, 0x12345678};
		for (int r = 0; r < 8; ++r)
		{
			const xReg32 reg(r);
			for (int32_t d : disps)
				shapes.push_back({reg + d, std::to_string(d) + "(" + Reg32Name(r) + ")"});
		}
		const int bases[] = {0, 3, 4, 5, 7};
		const int indexes[] = {0, 1, 5, 6};
		const int scales[] = {1, 2, 4, 8};
		for (int b : bases)
			for (int i : indexes)
				for (int s : scales)
					for (int32_t d : {0, -4, 0x1000})
					{
						xAddressExpr e(xReg32(b), xReg32(i), s, d);
						shapes.push_back({e, std::to_string(d) + "(" + Reg32Name(b) + "," + Reg32Name(i) + "," + std::to_string(s) + ")"});
					}
		// Register plus register in both orders (ESP second swaps into the base).
		shapes.push_back({EAX + ESP, "(%esp,%eax,1)"});
		shapes.push_back({ESP + EBP, "(%esp,%ebp,1)"});
		shapes.push_back({EBP + ESI, "(%ebp,%esi,1)"});
		for (int i : {0, 1, 5, 7})
			for (int s : {2, 4, 8})
				for (int32_t d : {0, 16, 0x400})
					shapes.push_back({xReg32(i) * s + d, std::to_string(d) + "(," + Reg32Name(i) + "," + std::to_string(s) + ")"});
		for (int i : {0, 2, 5})
		{
			shapes.push_back({xReg32(i) * 3 + 16, std::string("16(") + Reg32Name(i) + "," + Reg32Name(i) + ",2)"});
			shapes.push_back({xReg32(i) * 5, std::string("0(") + Reg32Name(i) + "," + Reg32Name(i) + ",4)"});
			shapes.push_back({xReg32(i) * 9 - 300, std::string("-300(") + Reg32Name(i) + "," + Reg32Name(i) + ",8)"});
		}
		shapes.push_back({xAddressExpr(0x1000), "0x1000"});
		shapes.push_back({xAddressExpr(static_cast<int32_t>(0x80001234u)), "0x80001234"});
		shapes.push_back({xEbpAddress(12), "-12(%ebp)"});
		return shapes;
	}
} // namespace KvTest
