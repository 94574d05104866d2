// The vifcode handlers of VIF0 and VIF1 (one template per command, two
// tables), the command loop and the transfer-block accounting.

#include "vif/VifCommands.h"

#include "scheduler/EeEventScheduler.h"
#include "settings/Config.h"
#include "vif/Vif.h"
#include "vif/VifHw.h"
#include "vif/VifUnpack.h"
#include "vif/newVif.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace
{
	// Indexed by unit number. vifStartQueuedProgram schedules the matching entry whenever it
	// starts a micro program, and that event is what later clears VEW and ends a wait.
	constexpr unsigned VuFinishEvent[2] = {EeEvent_Vif0VuFinish, EeEvent_Vif1VuFinish};

	// Compile-time selector that lets one handler body serve both units. mtvu() is false for unit
	// 0 whatever the setting, so VIF0 writes its micro memory directly.
	template <unsigned vif>
	struct Vif
	{
		static VifState& state() { return vif ? vif1State : vif0State; }
		static VifRegisters& regs() { return vif ? vif1Regs : vif0Regs; }
		static bool mtvu() { return vif == 1 && MtvuThread::IsInUse(); }
	};

	// Ends a command: with command 0 the loop takes the next word as a vifcode. A handler that has
	// to run again, or whose data are still to come, must not call this.
	template <unsigned vif>
	void vifDone()
	{
		VifState& st = Vif<vif>::state();
		st.command = 0;
		st.commandPhase = 0;
	}

	// Records why the unit stops, but stalled follows vifChannelRunning. When that is false the
	// command loop goes on, so a handler that must wait also needs a return of 0 or waitingForVu
	// to break it.
	template <unsigned vif>
	void vifStall(uint32_t reason)
	{
		VifState& st = Vif<vif>::state();
		st.stallReason = reason;
		st.stalled = vifChannelRunning(vif);
	}

	// Makes the unit wait while VEW is set. Queuing a program already sets VEW, so the program
	// waited for may not have started yet; the start at the end gives it the VU-finish event
	// without which the wait would not end.
	template <unsigned vif>
	void vifFlushVu()
	{
		VifState& st = Vif<vif>::state();
		if (vif == 1)
			vu1ShowThreadBusy();
		if (Vif<vif>::regs().stat & VifStat_VEW)
		{
			st.waitingForVu = true;
			st.stallReason = 1;
			st.stalled = vifChannelRunning(vif);
		}
		vifStartQueuedProgram(vif);
	}

	// Latches the ITOP and TOP values for a new program and flips VIF1's double buffer. With BASE
	// 0x10, OFST 0x100, TOPS 0x10 and DBF clear, the first program gets TOP 0x10 and leaves TOPS
	// 0x110; the second gets TOP 0x110 and leaves TOPS 0x10.
	template <unsigned vif>
	void vifQueueMicroProgram(uint32_t address)
	{
		VifState& st = Vif<vif>::state();
		VifRegisters& regs = Vif<vif>::regs();
		vifFlushVu<vif>();
		// Nothing has been latched or flipped yet, so the caller can run the whole step again once
		// the VU ends.
		if (st.waitingForVu)
			return;
		regs.stat |= VifStat_VEW;
		// The ITOP command stores 10 bits for either unit, but VIF0 takes 8 here: ITOPS 0x1FF
		// becomes 0xFF.
		const uint32_t itopsMask = vif ? 1023 : 255;
		if (regs.itops > itopsMask)
		{
			Console.WriteLn("VIF%d ITOP overrun! %x", vif, regs.itops);
			regs.itops &= itopsMask;
		}
		regs.itop = regs.itops;
		if (vif)
		{
			// BASE + OFST can pass 10 bits: 0x300 + 0x200 gives TOPS 0x500, and the program sees
			// TOP 0x100.
			regs.top = regs.tops & 0x3FF;
			if (regs.stat & VifStat_DBF)
			{
				regs.tops = regs.base;
				regs.stat &= ~VifStat_DBF;
			}
			else
			{
				regs.tops = regs.base + regs.ofst;
				regs.stat |= VifStat_DBF;
			}
		}
		// The program is queued, not started. vifStartQueuedProgram runs it at the end of the
		// block at the latest, or earlier when a following command needs it started.
		st.programQueued = true;
		st.queuedStartAddress = address;
	}

	// The CMD of the word after the vifcode, when the block holds one.
	template <unsigned vif>
	bool vifNextCommandIs(const uint32_t* data, uint32_t mask, uint32_t value)
	{
		// blockWords still counts the vifcode itself, because the loop subtracts it after the
		// handler returns. More than 1 therefore means data[1] lies inside the block.
		return Vif<vif>::state().blockWords > 1 && ((data[1] >> 24) & mask) == value;
	}

	// ---------------------------------------------------------------------------------
	//  Small commands
	// ---------------------------------------------------------------------------------
	template <unsigned vif>
	int vifCode_Nop(int, const uint32_t* data)
	{
		vifDone<vif>();
		vifStartQueuedProgram(vif);
		// A NOP ahead of a MSKPATH3 ends the step, so other units run before the mask changes. The
		// NOP counts as consumed, and the next step begins at the MSKPATH3. Mask 0x7F ignores that
		// word's i-bit.
		if (vifNextCommandIs<vif>(data, 0x7F, 0x06))
			vifStall<vif>(1);
		return 1;
	}

	// CL is the low byte and WL the next one: code 0x01000104 gives CL 4 and WL 1. The unpack
	// setup compares the two to tell skipping from filling writes.
	template <unsigned vif>
	int vifCode_STCycl(int, const uint32_t*)
	{
		VifRegisters& regs = Vif<vif>::regs();
		regs.cycle.cl = (uint8_t)regs.code;
		regs.cycle.wl = (uint8_t)(regs.code >> 8);
		vifDone<vif>();
		return 1;
	}

	template <unsigned vif>
	int vifCode_STMod(int, const uint32_t*)
	{
		Vif<vif>::regs().mode = Vif<vif>::regs().code & 3;
		vifDone<vif>();
		return 1;
	}

	// Changes ITOPS only; a program sees the value when vifQueueMicroProgram copies it to ITOP.
	template <unsigned vif>
	int vifCode_ITop(int, const uint32_t*)
	{
		Vif<vif>::regs().itops = Vif<vif>::regs().code & 0x3FF;
		vifDone<vif>();
		return 1;
	}

	// MRK stays set after the command. An i-bit on a MARK is treated specially when its interrupt
	// is raised: it does not set VIS.
	template <unsigned vif>
	int vifCode_Mark(int, const uint32_t*)
	{
		VifRegisters& regs = Vif<vif>::regs();
		regs.mark = regs.code & 0xFFFF;
		regs.stat |= VifStat_MRK;
		vifDone<vif>();
		return 1;
	}

	// TOPS keeps its value here; the new BASE reaches it with the next OFFSET or the next program
	// queued.
	int vif1Code_Base(int, const uint32_t*)
	{
		vif1Regs.base = vif1Regs.code & 0x3FF;
		vifDone<1>();
		return 1;
	}

	// Restarts double buffering: with DBF clear and TOPS back at BASE, the next program gets TOP =
	// BASE and the one after it BASE + OFST.
	int vif1Code_Offset(int, const uint32_t*)
	{
		vif1Regs.stat &= ~VifStat_DBF;
		vif1Regs.ofst = vif1Regs.code & 0x3FF;
		vif1Regs.tops = vif1Regs.base;
		vifDone<1>();
		return 1;
	}

	// ---------------------------------------------------------------------------------
	//  Waits and micro programs
	// ---------------------------------------------------------------------------------
	template <unsigned vif>
	int vifCode_FlushE(int, const uint32_t*)
	{
		// The command is finished even when the VU is busy. waitingForVu alone then holds back the
		// words behind it, and the VU-finish event has no program to start for it.
		vifFlushVu<vif>();
		vifDone<vif>();
		return 1;
	}

	// FLUSH waits for PATH1 and PATH2, FLUSHA for every path.
	template <bool allPaths>
	int vif1Code_Flush(int, const uint32_t*)
	{
		// Cleared on entry because a FLUSH that waited runs again from the top; the flag is set
		// anew below if a path is still busy.
		vif1Regs.stat &= ~VifStat_VGW;
		vifFlushVu<1>();
		// Path numbers differ between the calls: vifGifPathDone counts from 0, while
		// vifGifActivePath counts from 1 and gives 0 when no path is active.
		const unsigned apath = vifGifActivePath();
		const bool busy = allPaths
			? !vifGifPathDone(0) || !vifGifPathDone(1) || !vifGifPathDone(2) || apath != 0
			: !vifGifPathDone(0) || !vifGifPathDone(1) || apath == 1 || apath == 2;
		if (busy)
		{
			vif1Regs.stat |= VifStat_VGW;
			vifStall<1>(1);
			// Returning 0 with the command still set leaves the vifcode unread, so the same check
			// is made on the next step.
			return 0;
		}
		vifDone<1>();
		return 1;
	}

	// If the VU is busy, the vifcode is consumed but command stays set. vifExecQueuedMicro then
	// takes the start address from CODE when the VU ends, and the handler does not run a second
	// time.
	template <unsigned vif>
	int vifCode_MSCal(int, const uint32_t* data)
	{
		VifState& st = Vif<vif>::state();
		vifFlushVu<vif>();
		if (st.waitingForVu)
			return 1;
		// The immediate counts 8-byte instructions: 0x0010 starts at byte 0x80.
		vifQueueMicroProgram<vif>((Vif<vif>::regs().code & 0xFFFF) * 8);
		vifDone<vif>();
		// An UNPACK right behind sees the program started.
		if (vifNextCommandIs<vif>(data, 0x60, 0x60) && st.programQueued)
			vifStartQueuedProgram(vif);
		return 1;
	}

	// Unlike FLUSH, a busy PATH1 or PATH2 does not hold the command back: it shows VGW and ends
	// the step, while the program is still queued. Only a busy VU leaves the command open for
	// vifExecQueuedMicro.
	template <unsigned vif>
	int vifCode_MSCalF(int, const uint32_t*)
	{
		VifState& st = Vif<vif>::state();
		VifRegisters& regs = Vif<vif>::regs();
		regs.stat &= ~VifStat_VGW;
		vifFlushVu<vif>();
		if (!vifGifPathDone(0) || !vifGifPathDone(1))
		{
			regs.stat |= VifStat_VGW;
			vifStall<vif>(1);
		}
		if (st.waitingForVu)
			return 1;
		vifQueueMicroProgram<vif>((regs.code & 0xFFFF) * 8);
		vifDone<vif>();
		return 1;
	}

	// Queues a continuation in place of an address. When the VU is busy, command stays 0x17, from
	// which vifExecQueuedMicro recovers the same marker.
	template <unsigned vif>
	int vifCode_MSCnt(int, const uint32_t*)
	{
		vifFlushVu<vif>();
		if (Vif<vif>::state().waitingForVu)
			return 1;
		vifQueueMicroProgram<vif>(0xFFFFFFFFu);
		vifDone<vif>();
		return 1;
	}

	// ---------------------------------------------------------------------------------
	//  Commands with data
	// ---------------------------------------------------------------------------------
	template <unsigned vif>
	int vifCode_STMask(int phase, const uint32_t* data)
	{
		// The vifcode and its mask word are taken in separate calls, so the mask may arrive in a
		// later block; the phase and dataWords carry the command across.
		VifState& st = Vif<vif>::state();
		if (phase == 0)
		{
			st.dataWords = 1;
			st.commandPhase = 1;
			return 1;
		}
		Vif<vif>::regs().mask = data[0];
		st.dataWords = 0;
		vifDone<vif>();
		return 1;
	}

	template <unsigned vif, bool column>
	int vifCode_STRowCol(int phase, const uint32_t* data)
	{
		// Fills the four words in as many pieces as the blocks bring. With 3 words left in the
		// block, the first call stores words 0-2 and returns 3, and the next block supplies word
		// 3.
		VifState& st = Vif<vif>::state();
		if (phase == 0)
		{
			st.dataAddress = 0;
			st.dataWords = 4;
			st.commandPhase = 1;
			return 1;
		}
		uint32_t* dest = column ? st.column : st.row;
		// The index comes from saved state; the clamp keeps the copy inside the four-word array,
		// and at index 4 nothing is copied and the command ends.
		const uint32_t index = std::min<uint32_t>(st.dataAddress, 4);
		const uint32_t n = std::min(4 - index, st.blockWords);
		std::memcpy(dest + index, data, n * 4);
		st.dataAddress = index + n;
		st.dataWords -= std::min(n, st.dataWords);
		// The VU1 thread is given the whole register after every piece, so a part-filled row or
		// column is sent as well.
		if (Vif<vif>::mtvu())
		{
			if (column)
				mtvuThread.WriteCol(st.column);
			else
				mtvuThread.WriteRow(st.row);
		}
		if (st.dataWords == 0 || st.dataAddress == 4)
		{
			st.dataWords = 0;
			vifDone<vif>();
		}
		return (int)n;
	}

	// Micro-memory writes wrap at the end of the memory. An MPG block is at
	// most 2 KB, less than the memory: two pieces at most.
	template <unsigned vif>
	void vifMpgWrite(const uint32_t* data, uint32_t bytes)
	{
		VifState& st = Vif<vif>::state();
		const uint32_t size = vifVuMemorySize(vif);
		const uint8_t* src = reinterpret_cast<const uint8_t*>(data);
		// With a 0x1000-byte memory, 16 bytes at 0xFF8 go as 8 bytes at 0xFF8 and 8 bytes at 0.
		// dataAddress keeps the position for the next block's piece.
		for (int pieces = 0; pieces < 2 && bytes > 0; ++pieces)
		{
			if (st.dataAddress >= size)
				st.dataAddress = 0;
			const uint32_t piece = std::min(bytes, size - st.dataAddress);
			if (Vif<vif>::mtvu())
				mtvuThread.WriteMicroMem(st.dataAddress, src, piece);
			else
			{
				(vif ? vu1Provider : vu0Provider)->Clear(st.dataAddress, piece);
				// The provider's Clear is called for the same range before the bytes change.
				// Without a memory pointer the copy is skipped, but the address still advances so
				// the stream stays in step.
				if (uint8_t* micro = vifVuMicroMemory(vif))
					std::memcpy(micro + st.dataAddress, src, piece);
			}
			st.dataAddress += piece;
			src += piece;
			bytes -= piece;
		}
	}

	// Loads micro code. An instruction is two words and NUM 0 means 256 of them: code 0x4A400010
	// expects 128 words from byte address 0x80, and NUM 0 expects 512 words.
	template <unsigned vif>
	int vifCode_Mpg(int phase, const uint32_t* data)
	{
		VifState& st = Vif<vif>::state();
		const VifRegisters& regs = Vif<vif>::regs();
		if (phase == 0)
		{
			const uint32_t num = (regs.code >> 16) & 0xFF;
			st.dataAddress = (regs.code & (vif ? 0x7FF : 0x1FF)) * 8;
			st.dataWords = num ? 2 * num : 512;
			vifFlushVu<vif>();
			// A stalled MPG leaves its vifcode unread and decodes it afresh next time. Without a
			// stall but with the VU busy, as on a FIFO write, it moves on to its data phase and
			// waitingForVu makes the loop stop before the data.
			if (st.stalled)
				return 0;
			st.commandPhase = 1;
			return 1;
		}
		const uint32_t n = std::min(st.dataWords, st.blockWords);
		vifStartQueuedProgram(vif);
		vifMpgWrite<vif>(data, 4 * n);
		st.dataWords -= n;
		if (st.dataWords == 0)
			vifDone<vif>();
		return (int)n;
	}

	// Hands GS data to PATH2. The immediate counts quadwords, with 0 meaning 0x10000: 2 expects 8
	// words, 0 expects 0x40000.
	template <bool directHl>
	int vif1Code_Direct(int phase, const uint32_t* data)
	{
		VifState& st = vif1State;
		if (phase == 0)
		{
			const uint32_t imm = vif1Regs.code & 0xFFFF;
			st.dataWords = imm ? 4 * imm : 0x40000;
			st.commandPhase = 1;
			return 1;
		}
		const uint32_t n = std::min(st.dataWords, st.blockWords);
		// The result is the number of bytes PATH2 took, which may be fewer than offered. Only
		// those leave dataWords, so the rest is offered again from the right word.
		const uint32_t r = vifGifPath2Transfer(directHl, reinterpret_cast<const uint8_t*>(data), 4 * n);
		st.dataWords -= std::min(st.dataWords, r / 4);
		vif1Regs.stat &= ~VifStat_VGW;
		const char* name = directHl ? "DirectHL" : "Direct";
		if (DevConsoleEnabled && (r & 3))
			DevConsole.Warning("Vif %s: Ret wasn't a multiple of 4!", name);
		if (DevConsoleEnabled && n == 0)
			DevConsole.Warning("Vif %s: No Data Transfer?", name);
		if (r == 4 * n)
		{
			if (st.dataWords == 0)
			{
				vifDone<1>();
				vifStall<1>(1); // a finished DIRECT lets the GIF run
			}
			return (int)(r / 4);
		}
		// PATH2 took less or nothing: the rest stays for the next try.
		vifStall<1>(1);
		// Command and phase are kept, so the next step re-enters the data phase. VGW shows the
		// wait, and the DMA events check PATH2 before trying again.
		vif1Regs.stat |= VifStat_VGW;
		return (int)(r / 4);
	}

	// Bit 15 of the code is the mask. It goes to the register for readers and to the GIF, which
	// acts on it.
	int vif1Code_MskPath3(int, const uint32_t*)
	{
		const bool masked = (vif1Regs.code >> 15) & 1;
		vif1Regs.mskpath3 = masked;
		vifGifMaskPath3(masked);
		vifDone<1>();
		return 1;
	}

	// The word is consumed either way. With ME1 set it acts as a NOP; otherwise ER1 is set and the
	// unit stalls with reason 2. The message comes before vifDone because that clears the command
	// it prints.
	template <unsigned vif>
	int vifCode_Unknown(int, const uint32_t*)
	{
		VifRegisters& regs = Vif<vif>::regs();
		if (!(regs.err & VifErr_ME1))
		{
			Console.WriteLn("Vif%d: Unknown VifCmd! [%x]", vif, Vif<vif>::state().command);
			regs.stat |= VifStat_ER1;
			vifStall<vif>(2);
		}
		vifDone<vif>();
		return 1;
	}

	// ---------------------------------------------------------------------------------
	//  UNPACK
	// ---------------------------------------------------------------------------------
	template <unsigned vif>
	int vifUnpackSetup()
	{
		// Works out how many data words the UNPACK will read and where they go; nothing is written
		// until its data phase has them all.
		VifState& st = Vif<vif>::state();
		VifRegisters& regs = Vif<vif>::regs();
		const uint32_t cl = regs.cycle.cl, wl = regs.cycle.wl;
		const uint32_t size = vifUnpackElementSize[st.command & 0x0F];
		if (wl == 0 && cl != 0)
		{
			st.command = 0; // dropped: its data are read as vifcodes
			return 1;
		}
		st.unsignedFlag = (regs.code >> 14) & 1;
		const uint32_t num = (regs.code >> 16) & 0xFF;
		// NUM is an 8-bit field in which 0 stands for 256 vectors.
		regs.num = num ? num : 256;
		// Sizes are in bytes and round up to whole words: size 6 with NUM 3 is 18 bytes, so 5
		// words. CL = WL = 0 also comes this way, which keeps the division below from a zero WL.
		if (wl <= cl)
			st.dataWords = (size * regs.num + 3) / 4;
		else
		{
			// When filling, only the first CL writes of every WL read data. CL 1, WL 4, NUM 10
			// gives q = 2 and r = 1, so 3 elements are read; at size 16 that is 12 words.
			const uint32_t q = regs.num / wl, r = std::min(regs.num % wl, cl);
			st.dataWords = (size * (q * cl + r) + 3) / 4;
		}
		st.dataCommand = st.command;
		if (vif)
		{
			// Bit 15 adds TOPS, and the sum wraps at 1024 quadwords: 0x3F0 with TOPS 0x20 gives
			// quadword 0x10, byte address 0x100.
			const uint32_t addr = (regs.code & 0x3FF) + ((regs.code & 0x8000) ? regs.tops : 0);
			st.dataAddress = (addr & 0x3FF) * 16;
		}
		else
			st.dataAddress = (regs.code & 0xFF) * 16;
		st.writeCycle = 0;
		st.commandPhase = 1;
		// The partial-data buffer belongs to this UNPACK from now on.
		nVif[vif].bufferBytes = 0;
		return 1;
	}

	// Buffered data of a filling UNPACK: NUM counts the write positions the
	// elements buffered so far cover.
	template <unsigned vif>
	void vifUnpackFillWalk(uint32_t bytes, uint32_t size)
	{
		VifState& st = Vif<vif>::state();
		VifRegisters& regs = Vif<vif>::regs();
		const uint32_t cl = regs.cycle.cl, wl = regs.cycle.wl;
		const uint32_t numBefore = regs.num;
		const uint32_t elements = bytes / size;
		// Fill positions lower NUM without using data. With CL 1, WL 4, NUM 10 and two elements
		// buffered, the walk covers positions 1 to 4 and then 1 again, leaving NUM 5 and
		// writeCycle 1.
		while (bytes >= size && regs.num > 0)
		{
			st.writeCycle += 1;
			regs.num -= 1;
			if (st.writeCycle <= cl)
				bytes -= size;
			else if (st.writeCycle == wl)
				st.writeCycle = 0;
		}
		if (DevConsoleEnabled)
			DevConsole.Warning("Fill!! Partial num left = %x, guessed %x", regs.num,
				numBefore - (elements / cl) * (wl - cl) - elements);
	}

	// Gathers data until the UNPACK is complete, then unpacks it in one go. An UNPACK that lies
	// wholly in one block is read in place; one split over blocks goes through the unit's buffer.
	template <unsigned vif>
	int vifUnpackData(const uint32_t* data)
	{
		VifState& st = Vif<vif>::state();
		VifRegisters& regs = Vif<vif>::regs();
		nVifUnit& unit = nVif[vif];
		const uint32_t avail = std::min(st.dataWords, st.blockWords);
		const bool filling = regs.cycle.cl < regs.cycle.wl;
		const uint32_t size = vifUnpackElementSize[st.command & 0x0F];

		// Too few words: they are buffered and NUM is lowered so a register read shows progress.
		// No vector reaches VU memory yet.
		if (avail < st.dataWords)
		{
			const uint32_t appended = unit.Append(data, avail * 4);
			st.dataWords -= avail;
			if (size)
			{
				if (!filling)
					regs.num -= std::min(regs.num, appended / size);
				else
					vifUnpackFillWalk<vif>(appended, size);
			}
			return (int)avail;
		}

		const uint8_t* source = reinterpret_cast<const uint8_t*>(data);
		// Elements are read from the UNPACK's own data only: past them, from
		// the block or from the buffer alike, bytes read as 0.
		uint32_t bytes = avail * 4;
		if (unit.bufferBytes > 0)
		{
			unit.Append(data, avail * 4);
			source = unit.buffer;
			bytes = unit.bufferBytes;
			// The unpacker starts from the first buffered element, so NUM and the write cycle are
			// put back to their starting values, undoing the steps counted for earlier parts.
			st.writeCycle = 0;
			const uint32_t num = (regs.code >> 16) & 0xFF;
			regs.num = num ? num : 256;
		}
		if (Vif<vif>::mtvu())
			mtvuThread.QueueVifUnpack(regs, source, bytes);
		else
			nVifUnpackDynarec(vif, source, bytes);

		// The registers are cleared after the unpack call because it works from NUM, the address
		// and the cycle state. Emptying the buffer keeps the next user from seeing these bytes.
		st.commandPhase = 0;
		st.dataWords = 0;
		st.command = 0;
		regs.num = 0;
		unit.bufferBytes = 0;
		return (int)avail;
	}

	template <unsigned vif>
	int vifCode_Unpack(int phase, const uint32_t* data)
	{
		return phase == 0 ? vifUnpackSetup<vif>() : vifUnpackData<vif>(data);
	}

	// ---------------------------------------------------------------------------------
	//  Tables
	// ---------------------------------------------------------------------------------
	template <unsigned vif>
	constexpr VifCodeHandler vifCodeFor(unsigned cmd)
	{
		// Maps a 7-bit CMD to its handler at compile time. Commands that VIF0 lacks become unknown
		// there, and so do the three unassigned formats inside the UNPACK range from 0x60 on.
		switch (cmd)
		{
			case 0x00: return vifCode_Nop<vif>;
			case 0x01: return vifCode_STCycl<vif>;
			case 0x02: return vif ? vif1Code_Offset : vifCode_Unknown<vif>;
			case 0x03: return vif ? vif1Code_Base : vifCode_Unknown<vif>;
			case 0x04: return vifCode_ITop<vif>;
			case 0x05: return vifCode_STMod<vif>;
			case 0x06: return vif ? vif1Code_MskPath3 : vifCode_Unknown<vif>;
			case 0x07: return vifCode_Mark<vif>;
			case 0x10: return vifCode_FlushE<vif>;
			case 0x11: return vif ? vif1Code_Flush<false> : vifCode_Unknown<vif>;
			case 0x13: return vif ? vif1Code_Flush<true> : vifCode_Unknown<vif>;
			case 0x14: return vifCode_MSCal<vif>;
			case 0x15: return vifCode_MSCalF<vif>;
			case 0x17: return vifCode_MSCnt<vif>;
			case 0x20: return vifCode_STMask<vif>;
			case 0x30: return vifCode_STRowCol<vif, false>;
			case 0x31: return vifCode_STRowCol<vif, true>;
			case 0x4A: return vifCode_Mpg<vif>;
			case 0x50: return vif ? vif1Code_Direct<false> : vifCode_Unknown<vif>;
			case 0x51: return vif ? vif1Code_Direct<true> : vifCode_Unknown<vif>;
			case 0x67:
			case 0x77:
			case 0x7B: return vifCode_Unknown<vif>;
			default: return cmd >= 0x60 ? vifCode_Unpack<vif> : vifCode_Unknown<vif>;
		}
	}

	template <unsigned vif, unsigned... Is>
	constexpr std::array<VifCodeHandler, 128> vifMakeCodeTable(std::integer_sequence<unsigned, Is...>)
	{
		return {vifCodeFor<vif>(Is)...};
	}

	// ---------------------------------------------------------------------------------
	//  Command loop and transfer block
	// ---------------------------------------------------------------------------------
	template <unsigned vif>
	void vifProcessCommands(const uint32_t*& cursor)
	{
		VifState& st = Vif<vif>::state();
		VifRegisters& regs = Vif<vif>::regs();
		const VifCodeHandler* table = vif ? vif1CodeTable.data() : vif0CodeTable.data();
		// ER1 reports on the current run only, so it is dropped before decoding; VPS shows the
		// unit as running.
		regs.stat = (regs.stat & ~VifStat_ER1) | VifStat_VPS;
		if (st.blockWords == 0)
			return;
		while (!st.stalled)
		{
			if (st.command == 0)
			{
				if (!(regs.err & VifErr_MII))
				{
					// Stops before the next vifcode while an i-bit interrupt waits, so the DMA
					// event can raise it between two commands. The VIF1StallHack setting reads on
					// instead.
					if (st.interruptsPending > 0 && !EmuConfig.Gamefixes.VIF1StallHack)
						break;
					// OR rather than addition: a second i-bit met before the first is raised does
					// not add another interrupt.
					st.interruptsPending |= cursor[0] >> 31;
				}
				regs.code = cursor[0];
				// The i-bit stays in command as bit 7, so tests and the table lookup mask with
				// 0x7F.
				st.command = cursor[0] >> 24;
			}
			// The handler returns how many words it used; cursor and blockWords move together, so
			// blockWords is always what remains behind the cursor.
			const int n = table[st.command & 0x7F](st.commandPhase, cursor);
			cursor += n;
			st.blockWords -= n;
			if (st.blockWords == 0)
				break;
			// A command that waits without stopping the channel (a FIFO
			// write) must not be retried in a loop; one that waits for the
			// VU holds the words behind it until the VU ends.
			if ((n == 0 && st.command != 0) || st.waitingForVu)
				break;
		}
	}

	template <unsigned vif>
	bool vifTransferBlock(const uint32_t* data, int words, bool isTag)
	{
		VifState& st = Vif<vif>::state();
		// The entry offset is read before the commands run, because it is needed to count from the
		// start of the quadword and is overwritten below.
		const bool entryPending = st.offsetPending;
		const uint32_t entryOffset = st.vifoffset;
		st.blockWords = (uint32_t)std::max(words, 0);
		vifProcessCommands<vif>(data);

		// Counts from the first quadword's start. Entry offset 2 with 6 words passed and 3 left
		// over gives 5: one quadword is accounted, and the next step skips 1 word of the following
		// one.
		const int consumed = (entryPending ? (int)entryOffset : 0) + std::max(words, 0) - (int)st.blockWords;
		uint32_t& cycles = vif ? vif1Cycles : vif0Cycles;
		// Two words cost one cycle, with a minimum of 1, so that even an empty step moves time
		// forward.
		cycles += (uint32_t)std::max(1, (2 * consumed) / 4);
		st.vifoffset = (uint32_t)(consumed % 4);
		// The i-bit's command is complete, so the unit stops here; the DMA event then raises the
		// interrupt.
		if (st.interruptsPending > 0 && st.command == 0)
			vifStall<vif>(2);

		// A tag's words are not part of QWC or MADR, so only the position inside the tag is kept.
		if (isTag)
			st.offsetPending = st.vifoffset != 0;
		else
		{
			const uint32_t q = (uint32_t)(consumed >> 2);
			uint32_t& qwc = vifQwc(vif);
			const uint32_t count = qwc & 0xFFFF;
			// Only the low 16 bits hold the count; the upper half is preserved and the count stops
			// at 0.
			qwc = (qwc & ~0xFFFFu) | (count - std::min(count, q));
			vifMadr(vif) += 16 * q;
			const uint32_t chcr = vifChcr(vif);
			// In a running chain transfer a cnt tag's data are followed by the next tag, so TADR
			// moves with MADR and stands on that tag when QWC reaches 0.
			if ((chcr & (1u << 8)) && ((chcr >> 2) & 3) == 1 && ((chcr >> 28) & 7) == 1)
				vifTadr(vif) = vifMadr(vif);
			st.offsetPending = false;
			if ((qwc & 0xFFFF) == 0)
				st.progressFlags &= ~VifProgress_Transferring;
			else if (st.vifoffset != 0)
				st.offsetPending = true;
		}
		vifStartQueuedProgram(vif);
		return !st.stalled;
	}
} // namespace

// The index is the CMD without its i-bit, so 128 entries cover every value the loop can look up.
const std::array<VifCodeHandler, 128> vif0CodeTable = vifMakeCodeTable<0>(std::make_integer_sequence<unsigned, 128>{});
const std::array<VifCodeHandler, 128> vif1CodeTable = vifMakeCodeTable<1>(std::make_integer_sequence<unsigned, 128>{});

bool vif0TransferBlock(const uint32_t* data, int words, bool isTag) { return vifTransferBlock<0>(data, words, isTag); }
bool vif1TransferBlock(const uint32_t* data, int words, bool isTag) { return vifTransferBlock<1>(data, words, isTag); }

void vif0ProcessCommands(const uint32_t*& cursor) { vifProcessCommands<0>(cursor); }
void vif1ProcessCommands(const uint32_t*& cursor) { vifProcessCommands<1>(cursor); }

// The flag is cleared before the start, so a call that comes back here meanwhile finds nothing
// queued. The event one cycle later checks the VU and reschedules itself while the program runs.
void vifStartQueuedProgram(unsigned vif)
{
	VifState& st = vifStateOf(vif);
	if (!st.programQueued)
		return;
	st.programQueued = false;
	if (vif)
		vu1ExecMicro(st.queuedStartAddress);
	else
		vu0ExecMicro(st.queuedStartAddress);
	vifScheduleEvent(VuFinishEvent[vif], 1);
}

// Called by the VU-finish events. CODE still holds the waiting command, since nothing behind it
// was decoded. Other commands that waited, such as FLUSHE or MPG, have no program to start and
// return.
void vifExecQueuedMicro(unsigned vif)
{
	VifState& st = vifStateOf(vif);
	const uint32_t cmd = st.command & 0x7F;
	uint32_t address;
	if (cmd == 0x17)
		address = 0xFFFFFFFFu;
	else if (cmd == 0x14 || cmd == 0x15)
		address = (vifRegsOf(vif).code & 0xFFFF) * 8;
	else
		return;
	(vif ? vifQueueMicroProgram<1> : vifQueueMicroProgram<0>)(address);
	// A VU busy again (a program the VU1 thread still runs) keeps the
	// command for its next VU-finish event.
	if (st.waitingForVu)
		return;
	st.command = 0;
	st.commandPhase = 0;
	// The VU is idle: the start goes now, not at the next block (a FIFO
	// write may never come).
	vifStartQueuedProgram(vif);
}

void vifTransferFifoWords(unsigned vif, const uint32_t* words, uint32_t count)
{
	VifState& st = vifStateOf(vif);
	(vif ? vif1TransferBlock : vif0TransferBlock)(words, (int)count, false);
	// The unread words are the last blockWords of the input: 4 words with 1 consumed keeps words 1
	// to 3.
	if (st.waitingForVu && st.blockWords > 0)
		vifKeepFifoWords(vif, words + (count - st.blockWords), st.blockWords);
}

// The unit's partial-UNPACK buffer is empty while a command waits for the
// VU (only a command waits, never an UNPACK's data), so it holds the FIFO
// words behind the waiting command, and a savestate keeps them with it.
void vifKeepFifoWords(unsigned vif, const uint32_t* words, uint32_t count)
{
	// Append may take fewer bytes than given when the buffer is nearly full; its result shows how
	// many words were kept.
	const uint32_t taken = nVif[vif].Append(words, 4 * count) / 4;
	if (taken == count)
		return;
	// A program that never ends fills it: the 1st, 2nd, 4th, 8th ... time say so.
	static uint32_t dropped[2];
	++dropped[vif];
	if ((dropped[vif] & (dropped[vif] - 1)) == 0)
		Console.Warning("VIF%u FIFO full while VU%u runs: %u words dropped (%u times so far)", vif, vif, count - taken,
			dropped[vif]);
}

// Does nothing while the wait lasts or when less than one word is kept.
void vifResumeFifoWords(unsigned vif)
{
	nVifUnit& unit = nVif[vif];
	if (vifStateOf(vif).waitingForVu || unit.bufferBytes < 4)
		return;
	// The words are copied out and the buffer cleared first, because one of them may be a command
	// that waits again and puts the words behind it back into the same buffer.
	uint32_t words[nVifBufferSize / 4];
	const uint32_t count = unit.bufferBytes / 4;
	std::memcpy(words, unit.buffer, 4 * count);
	unit.Clear();
	vifTransferFifoWords(vif, words, count);
}
