#pragma once

// A buffer of executable memory that tests emit code into and run: Run()
// calls what was emitted since the buffer's start from a frame that keeps the
// registers C++ code relies on (and leaves the MMX state), then starts the
// buffer afresh.

#include "x86/RegisterAllocator.h"
#include "x86emitter/x86emitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

namespace KvTest
{
	class EmittedCodeTest : public ::testing::Test
	{
	protected:
		static int32_t GuestWord(int gpr)
		{
			return static_cast<int32_t>(reinterpret_cast<uintptr_t>(&cpuRegs.GPR[gpr].UL[0]));
		}

		static inline uint8_t* code = nullptr;

		static void SetUpTestSuite()
		{
			if (code)
				return;
			void* p = mmap(nullptr, 1 << 16, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			code = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
		}

		void SetUp() override
		{
			ASSERT_NE(code, nullptr);
			xWritePtr = code;
		}

		void Run()
		{
			// The body stays where it was emitted (its relative calls hold) and returns to the frame.
			xWrite8(0xC3);
			uint8_t* const frame = code + 0x8000;
			xWritePtr = frame;
			for (int r : {3, 5, 6, 7})
				xWrite8(static_cast<uint8_t>(0x50 + r));
			xWrite8(0xE8);
			xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
			xWrite8(0x0F); // EMMS
			xWrite8(0x77);
			for (int r : {7, 6, 5, 3})
				xWrite8(static_cast<uint8_t>(0x58 + r));
			xWrite8(0xC3);
			reinterpret_cast<void (*)()>(frame)();
			xWritePtr = code;
		}

		// Empty allocator tables, only r0 known as a constant, a zeroed EE register file.
		static void ResetAllocatorState()
		{
			initX86regs();
			initMMXregs();
			initXMMregs();
			mmxRegsUsed = false;
			eeConstKnownMask = eeConstWrittenMask = 1;
			std::memset(eeConstValues, 0, sizeof(eeConstValues));
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
		}

		// Emits: the guest register gets the value, is cached dirty in a fresh XMM
		// (or MMX) register, and its memory word is overwritten, so that only the
		// cached copy holds the value. Host registers do not survive a Run: every
		// case emits its caching and its use before one Run.
		static int CacheDirtyInXmm(int gpr, uint32_t value)
		{
			xMovIndImm(xMem32(GuestWord(gpr)), int32_t(value));
			const int xmm = allocGPRtoXMMreg(gpr, MODE_READ | MODE_WRITE);
			xMovIndImm(xMem32(GuestWord(gpr)), 0xDEAD);
			clearNeededXMMregs();
			return xmm;
		}

		static int CacheDirtyInMmx(int gpr, uint32_t value)
		{
			xMovIndImm(xMem32(GuestWord(gpr)), int32_t(value));
			const int mmx = allocMMXreg(gpr, MODE_READ | MODE_WRITE);
			xMovIndImm(xMem32(GuestWord(gpr)), 0xDEAD);
			clearNeededMMXregs();
			return mmx;
		}

		size_t Emitted() const { return static_cast<size_t>(xWritePtr - code); }
	};
} // namespace KvTest
