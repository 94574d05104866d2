#pragma once

// Translating single EE instruction words outside a block: the compile
// state of one block in progress (only r0 known, empty caches, reset usage
// records), the bytes a translation emits, and the expected bytes written
// with the emitter itself. Failure messages show both disassembled.

#include "support/EmittedCode.h"
#include "support/X86Disassembly.h"

#include "ee/R5900OpcodeTables.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecTemplates.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace KvTest
{
	using Bytes = std::vector<uint8_t>;

	class EeRecTranslateTest : public EmittedCodeTest
	{
	protected:
		static constexpr uint32_t BlockStart = 0x00100000;
		static constexpr int UsageRecords = 16;

		void SetUp() override
		{
			EmittedCodeTest::SetUp();
			ResetAllocatorState();
			for (RecRegUsage& r : m_usage)
				r.Reset();
			eeRecCurUsage = m_usage;
			eeRecPc = BlockStart;
			eeRecBlockEnd = BlockStart + 4 * (UsageRecords - 1);
			eeRecBranchState = 0;
			eeRecPcFlushed = eeRecCodeFlushed = false;
		}

		void TearDown() override { eeRecCurUsage = nullptr; }

		// Translates one word through its opcode record's recompile slot, as
		// the block compiler does; returns what it emitted.
		Bytes Translate(uint32_t word)
		{
			uint8_t* const from = xWritePtr;
			cpuRegs.code = word;
			eeRecPc += 4;
			++eeRecCurUsage;
			const R5900OpcodeRecord& record = r5900OpcodeWalk(word);
			EXPECT_NE(record.recompile, nullptr) << "no translation for " << std::hex << word;
			if (record.recompile)
				record.recompile();
			clearNeededX86regs();
			clearNeededMMXregs();
			clearNeededXMMregs();
			return Bytes(from, xWritePtr);
		}

		// What `emit` writes, emitted in a scratch part of the buffer.
		static Bytes Expect(const std::function<void()>& emit)
		{
			uint8_t* const saved = xWritePtr;
			uint8_t* const scratch = code + 0x4000;
			xWritePtr = scratch;
			emit();
			Bytes bytes(scratch, xWritePtr);
			xWritePtr = saved;
			return bytes;
		}

		static ::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want)
		{
			if (got == want)
				return ::testing::AssertionSuccess();
			return ::testing::AssertionFailure() << "emitted:\n"
												 << DisassembleX86(got) << "wanted:\n"
												 << DisassembleX86(want);
		}

		// A known constant not yet in the register file.
		static void SetConst(int gpr, uint64_t value)
		{
			eeConstKnownMask |= 1u << gpr;
			eeConstWrittenMask &= ~(1u << gpr);
			recConst(gpr) = value;
		}

		static xMem32 Lo(int gpr) { return xMem32::FromPointer(&cpuRegs.GPR[gpr].UL[0]); }
		static xMem32 Hi(int gpr) { return xMem32::FromPointer(&cpuRegs.GPR[gpr].UL[1]); }

		RecRegUsage m_usage[UsageRecords];
	};
} // namespace KvTest
