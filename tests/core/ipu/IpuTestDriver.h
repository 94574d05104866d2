#pragma once

// Runs IPU commands the way a program drives the unit: the input FIFO kept
// full from a byte stream, the output FIFO drained after every run of the
// processor, until the command ends.

#include "ipu/Ipu.h"
#include "ipu/IpuCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace IpuTest
{
	class CommandDriver
	{
	public:
		// A fresh stream: BCLR, then the bytes (padded with zeros) as input.
		void start(const uint8_t* data, size_t bytes)
		{
			m_input.assign(data, data + bytes);
			m_input.resize((bytes + 15) / 16 * 16 + 32, 0);
			m_fed = 0;
			ipuCommandStart(0);
			pump();
		}
		void start(const std::vector<uint8_t>& bytes) { start(bytes.data(), bytes.size()); }

		// Runs a command to its end; returns IPU_CMD DATA. The output it sent
		// is in output().
		uint32_t run(uint32_t command, int maxRounds = 100000)
		{
			m_output.clear();
			pump();
			ipuCommandStart(command);
			return finish(command, maxRounds);
		}

		// Runs the command already set up in the IPU to its end.
		uint32_t resume(int maxRounds = 100000)
		{
			m_output.clear();
			pump();
			return finish(ipuCommand.current, maxRounds);
		}

		const std::vector<uint8_t>& output() const { return m_output; }

	private:
		uint32_t finish(uint32_t command, int maxRounds)
		{
			for (int round = 0; ipuRegs().ctrl & IpuCtrl_BUSY; round++)
			{
				if (round >= maxRounds)
				{
					ADD_FAILURE() << "IPU command " << std::hex << command << " did not end";
					break;
				}
				drain();
				pump();
				ipuProcessCommand();
			}
			drain();
			return ipuRegs().cmdData;
		}

		void pump()
		{
			const size_t total = m_input.size() / 16;
			while (m_fed < total)
			{
				const int taken = ipuInFifoWrite(&m_input[16 * m_fed], int(total - m_fed));
				if (taken == 0)
					break;
				m_fed += size_t(taken);
			}
		}

		void drain()
		{
			while (ipuRegs().ctrl & IpuCtrl_OFC)
			{
				uint8_t quadword[16];
				ipuOutFifoRead(quadword);
				m_output.insert(m_output.end(), quadword, quadword + 16);
			}
		}

		std::vector<uint8_t> m_input;
		size_t m_fed = 0;
		std::vector<uint8_t> m_output;
	};
} // namespace IpuTest
