#pragma once

// The disassembly entries and the line cache without a machine: a fake CPU
// whose memory holds code assembled by GNU as, the real symbol map (emptied
// around each test) and a core thread that counts as alive while the
// fixture lives (paused, one frame counted), so analysis runs.

#include "debugger/DisassemblyEntry.h"
#include "debugger/SymbolMap.h"
#include "hw/Vsync.h"
#include "system/SysCoreThread.h"

#include "support/FakeDebugInterface.h"
#include "support/MipsAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KvTest
{
	// A core thread that never starts, in the state a test gives it.
	class StateOnlyCoreThread : public SysCoreThread
	{
	public:
		~StateOnlyCoreThread() override { m_ExecMode = ExecMode_NoThreadYet; }
		void SetState(int state) { m_ExecMode = state; }
	};

	class DisassemblyFixture : public ::testing::Test
	{
	protected:
		static constexpr uint32_t Base = 0x00100000;

		FakeDebugInterface cpu;

		void SetUp() override
		{
			symbolMap.Clear();
			m_savedFrames = eeFrameCount;
			SetCoreThread(&m_core);
			SetAlive(true);
		}
		void TearDown() override
		{
			SetCoreThread(nullptr);
			eeFrameCount = m_savedFrames;
			symbolMap.Clear();
		}

		void SetAlive(bool alive)
		{
			m_core.SetState(alive ? SysExecutionStates::ExecMode_Paused : SysExecutionStates::ExecMode_Suspended);
			eeFrameCount = alive ? 1 : 0;
		}

		// Assembles the source at the address into the fake's memory; the
		// number of words (0 when the tools are missing or failed).
		size_t Assemble(const std::string& source, uint32_t address = Base)
		{
			const std::vector<uint32_t> words = AssembleMips(source, address);
			for (size_t i = 0; i < words.size(); ++i)
				cpu.Store32(address + uint32_t(i) * 4, words[i]);
			return words.size();
		}

		void StoreBytes(uint32_t address, const std::string& bytes)
		{
			for (size_t i = 0; i < bytes.size(); ++i)
				cpu.memory[(address & 0x1FFFFFFF) + i] = uint8_t(bytes[i]);
		}

		// "name params" of a line.
		static std::string Text(const DisassemblyLineInfo& line)
		{
			return line.params.empty() ? line.name : line.name + " " + line.params;
		}

		// Every line of an entry as "name params".
		std::vector<std::string> LinesOf(DisassemblyEntry& entry, bool insertSymbols = true)
		{
			std::vector<std::string> lines;
			for (int i = 0; i < entry.LineCount(); ++i)
			{
				DisassemblyLineInfo line{};
				lines.push_back(entry.Disassemble(entry.LineAddress(i), line, insertSymbols) ? Text(line) : "(failed)");
			}
			return lines;
		}

	private:
		StateOnlyCoreThread m_core;
		uint32_t m_savedFrames = 0;
	};
} // namespace KvTest

#define KV_REQUIRE_MIPS_ASSEMBLER() \
	do \
	{ \
		if (!KvTest::HaveMipsAssembler()) \
			GTEST_SKIP() << KvTest::MipsAs << " is not installed"; \
	} while (0)
