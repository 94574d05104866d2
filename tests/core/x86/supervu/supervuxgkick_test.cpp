// SuperVU's XGKICK, XTOP and XITOP, with the real GIF unit and its PATH1
// read back from the GS ring: where the delayed transfer lands (seen through
// the stores that run between a kick and its transfer), the count with and
// without "XgKickHack", two kicks close together, the packet that wraps at
// 16 KB, packets of size 0 and hostile addresses against guarded VU1 memory,
// the VU1-thread step of the transfer routine, what the flush leaves in the
// register allocator, VI values cached across the transfer, XTOP and XITOP
// on both units, and random kick programs against the interpreter.

#include "x86/supervu/SuperVU.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuOpTables.h"
#include "x86/supervu/SuperVuPipeline.h"
#include "x86/supervu/SuperVuProgram.h"
#include "x86/supervu/SuperVuXgkickOps.h"

#include "x86/RegisterAllocator.h"

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "settings/Config.h"
#include "vif/Vif.h"
#include "vu/VUmicro.h"

#include "support/EmittedCode.h"
#include "support/GsRingReader.h"
#include "support/SuperVuTestProgram.h"
#include "support/VuDifferential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sys/mman.h>
#include <vector>

using namespace SvuTest;
using KvTest::Bytes;

namespace
{
	constexpr uint32_t LowerNop = 0x8000033C; // MOVE VF0, VF0
	constexpr uint32_t Dbit = VuField::DBit;
	constexpr uint32_t NotSent = 0x502; // a last-transfer type no kick records

	constexpr uint32_t Xgkick(uint32_t is) { return LowerExt(60, 27, 0, 0, is); }
	constexpr uint32_t Xtop(uint32_t it) { return LowerExt(60, 26, 0, it, 0); }
	constexpr uint32_t Xitop(uint32_t it) { return LowerExt(61, 26, 0, it, 0); }
	// SQ.xyzw VFfs, quadword(VI0).
	constexpr uint32_t SqAt(uint32_t fs, uint32_t quadword) { return LowerFields(1, 0xF, 0, fs, quadword); }
	constexpr uint32_t Iadd(uint32_t id, uint32_t is, uint32_t it) { return VuEnc::LowerSpecial(48, it, is, id); }

	// A GIFtag: FLG 0 PACKED, 1 REGLIST, 2 IMAGE; every register RGBAQ (no A+D).
	void PutTag(uint8_t* mem, uint32_t addr, uint32_t flg, uint32_t nloop, uint32_t nreg, bool eop)
	{
		const uint32_t w[4] = {(nloop & 0x7FFF) | (eop ? 0x8000u : 0), flg << 26 | (nreg & 15) << 28, 0x11111111, 0x11111111};
		std::memcpy(mem + addr, w, 16);
	}

	// `n` bytes of VU1 data memory from `addr`, wrapping at 16 KB.
	Bytes Vu1Bytes(uint32_t addr, uint32_t n)
	{
		Bytes out(n);
		for (uint32_t i = 0; i < n; ++i)
			out[i] = VU1.dataMemory[(addr + i) & (Vu1MemorySize - 1)];
		return out;
	}

	Bytes SentOnPath1()
	{
		return KvTest::SentOn(KvTest::Drain(), 0);
	}

	void ResetGif()
	{
		KvTest::Drain();
		gifUnit.Reset(false);
		gsReg32(GsReg_IMR) = 0x7F00;
	}

	// Emitter-level cases: the code one XGKICK emits and the allocator state it leaves.
	class SuperVuXgkickEmitTest : public KvTest::EmittedCodeTest
	{
	protected:
		SuperVuBlock block;
		bool savedHack = EmuConfig.Gamefixes.XgKickHack;

		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			FreshMachine();
			ASSERT_FALSE(GetMtgs().IsRunning());
			ResetGif();
			svuCurUnit = 1;
			svuCurBlock = &block;
			svuXgkickCountdown = 0;
			svuXgkickReg = -1;
			initX86regs();
			initXMMregs();
		}

		void TearDown() override
		{
			EmuConfig.Gamefixes.XgKickHack = savedHack;
			svuCurBlock = nullptr;
			svuXgkickCountdown = 0;
			svuXgkickReg = -1;
			initX86regs();
			initXMMregs();
			ResetGif();
		}

		// Emits XGKICK VIis as the pair at pc 0 of a block of `pairs` pairs.
		size_t EmitKick(uint32_t is, uint32_t pairs)
		{
			block.firstPc = 0;
			block.limitPc = (uint16_t)(pairs * 8);
			svuCurPc = 8; // the pc after the kick's pair
			uint8_t* const start = xWritePtr;
			VU1.code = Xgkick(is);
			svuLowerEmitter(VU1.code)(VU1, 0);
			return (size_t)(xWritePtr - start);
		}

		// Whether the code ends with CALL svuXgkickTransfer.
		static bool EndsWithTheTransferCall(size_t bytes)
		{
			if (bytes < 5 || xWritePtr[-5] != 0xE8)
				return false;
			int32_t rel;
			std::memcpy(&rel, xWritePtr - 4, 4);
			return xWritePtr + rel == reinterpret_cast<const uint8_t*>(&svuXgkickTransfer);
		}

		static bool Contains(const uint8_t* from, size_t bytes, const Bytes& sequence)
		{
			return std::search(from, from + bytes, sequence.begin(), sequence.end()) != from + bytes;
		}
	};

	// Whole programs through the SuperVU providers (and the interpreter).
	class SuperVuXgkickTest : public ::testing::Test
	{
	protected:
		SuperVU0Recompiler vu0;
		SuperVU1Recompiler vu1;
		VU0Interpreter interp0;
		VU1Interpreter interp1;
		unsigned unit = 1;
		RecompilerSettings savedRecompiler = EmuConfig.Cpu.Recompiler;
		SpeedhackSettings savedSpeedhacks = EmuConfig.Speedhacks;
		bool savedHack = EmuConfig.Gamefixes.XgKickHack;

		void SetUp() override
		{
			VuTest::ResetMachine();
			ASSERT_FALSE(GetMtgs().IsRunning());
			ResetGif();
			vu0.Reserve();
			vu1.Reserve();
			vu0.Reset();
			vu1.Reset();
		}

		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler = savedRecompiler;
			EmuConfig.Speedhacks = savedSpeedhacks;
			EmuConfig.Gamefixes.XgKickHack = savedHack;
			vu0.Shutdown();
			vu1.Shutdown();
			VU0.VI[REG_VPU_STAT].UL = 0;
			VU0.VI[REG_FBRST].UL = 0;
			vif0Regs.top = vif0Regs.itop = vif1Regs.top = vif1Regs.itop = 0;
			ResetGif();
		}

		VuRegisters& Regs() const { return vuUnitRegs(unit); }
		uint32_t MicroSize() const { return unit ? Vu1MemorySize : Vu0MemorySize; }
		SuperVuRecompiler& Rec() { return unit ? static_cast<SuperVuRecompiler&>(vu1) : vu0; }
		BaseVuCpuProvider& Interp() { return unit ? static_cast<BaseVuCpuProvider&>(interp1) : interp0; }

		// NOP pairs everywhere, the pairs from pc 0 (E bits as given).
		void Write(const Pairs& pairs)
		{
			for (uint32_t at = 0; at < MicroSize(); at += 8)
				VuEnc::PutPair(Regs().microMemory, at, Nop, LowerNop);
			WriteProgram(unit, pairs);
		}

		// Compiled afresh: code already compiled keeps the "XgKickHack" it was compiled with.
		void RunSuperVu()
		{
			Rec().Reset();
			Rec().Clear(0, MicroSize());
			Regs().VI[REG_TPC].UL = 0;
			VU0.VI[REG_VPU_STAT].UL |= unit ? 0x100u : 0x1u;
			Rec().Execute(100000);
			EXPECT_FALSE(VU0.VI[REG_VPU_STAT].UL & (unit ? 0x100u : 0x1u));
		}

		// Both engines from the current state: registers, memory and the bytes
		// PATH1 carried must agree. SuperVU's state is left; returns the bytes sent.
		size_t ExpectSameWithPath1()
		{
			KvTest::VuDifferentialHarness harness(unit);
			harness.CaptureStart();
			Rec().Reset();
			KvTest::VuSnapshot a, r;
			ResetGif();
			const bool interpStopped = harness.RunOn(Interp(), 0, 100000, 1, a);
			const Bytes interpSent = SentOnPath1();
			ResetGif();
			const bool recStopped = harness.RunOn(Rec(), 0, 100000, 1, r);
			const Bytes recSent = SentOnPath1();
			EXPECT_EQ(interpStopped, recStopped);
			for (const std::string& d : harness.Compare(a, r, !interpStopped))
				ADD_FAILURE() << d;
			EXPECT_EQ(interpSent, recSent) << "the bytes PATH1 carried";
			return recSent.size();
		}
	};

	// VU1 data memory moved between two inaccessible pages for the test's
	// life: a read outside it faults.
	class GuardedVu1Memory
	{
		static constexpr size_t Page = 4096;
		uint8_t* m_map = nullptr;
		uint8_t* m_saved = VU1.dataMemory;

	public:
		GuardedVu1Memory()
		{
			void* p = mmap(nullptr, Vu1MemorySize + 2 * Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (p == MAP_FAILED)
				return;
			m_map = static_cast<uint8_t*>(p);
			mprotect(m_map + Page, Vu1MemorySize, PROT_READ | PROT_WRITE);
			VU1.dataMemory = m_map + Page;
		}
		~GuardedVu1Memory()
		{
			VU1.dataMemory = m_saved;
			if (m_map)
				munmap(m_map, Vu1MemorySize + 2 * Page);
		}
		bool IsOk() const { return m_map != nullptr; }
	};

	// The packet the countdown cases kick: an IMAGE tag at 0x100 and four data
	// quadwords, which SQ VF1..VF4 overwrite one by one.
	constexpr uint32_t CountPacket = 0x100;
	constexpr uint32_t CountPacketBytes = 5 * 16;

	void PutCountPacket(VuRegisters& vu)
	{
		PutTag(VU1.dataMemory, CountPacket, 2, 4, 0, true);
		for (uint32_t i = 16; i < CountPacketBytes; ++i)
			VU1.dataMemory[CountPacket + i] = (uint8_t)i;
		for (uint32_t k = 1; k <= 4; ++k)
			VuTest::SetVec(vu.VF[k], 0x11111111 * k, 0x22222222 * k, 0x33333333 * k, 0x44444444 * k);
	}

	// The count packet as sent when the first `stores` of the stores of VF1..VF4 ran before it.
	Bytes CountPacketAfter(const VuRegisters& vu, const Bytes& original, uint32_t stores)
	{
		Bytes expected = original;
		for (uint32_t k = 1; k <= stores; ++k)
			std::memcpy(&expected[16 * k], vu.VF[k].UL, 16);
		return expected;
	}
} // namespace

// ---- the emitter ----

TEST_F(SuperVuXgkickEmitTest, TheExtensionSlotsReachTheEmitters)
{
	EXPECT_EQ(svuLowerEmitter(Xtop(1)), svuXTOP);
	EXPECT_EQ(svuLowerEmitter(Xgkick(1)), svuXGKICK);
	EXPECT_EQ(svuLowerEmitter(Xitop(1)), svuXITOP);
}

// SHL/AND form the address in ECX, which the allocator keeps; the count is
// 2, or with "XgKickHack" the pairs after the kick up to 4; in the block's
// last pair the call follows at once.
TEST_F(SuperVuXgkickEmitTest, TheCountAndWhereTheCallGoes)
{
	struct Case
	{
		bool hack;
		uint32_t pairs; // in the block, the kick's pair first
		uint32_t count; // 0: the call is in the kick's own code
	};
	const Case cases[] = {
		{false, 1, 0},
		{true, 1, 0},
		{false, 2, 2},
		{false, 11, 2},
		{true, 2, 1},
		{true, 4, 3},
		{true, 5, 4},
		{true, 11, 4},
	};
	const Bytes addressForm = {0xC1, 0xE1, 0x04, 0x81, 0xE1, 0xFF, 0x3F, 0x00, 0x00}; // SHL ECX, 4; AND ECX, 0x3FFF
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "hack " << c.hack << ", " << c.pairs << " pairs");
		initX86regs();
		xWritePtr = code;
		EmuConfig.Gamefixes.XgKickHack = c.hack;
		const size_t bytes = EmitKick(5, c.pairs);
		EXPECT_TRUE(Contains(code, bytes, addressForm));
		EXPECT_EQ(svuXgkickCountdown, c.count);
		if (c.count == 0)
		{
			EXPECT_TRUE(EndsWithTheTransferCall(bytes));
			EXPECT_EQ(svuXgkickReg, -1);
		}
		else
		{
			EXPECT_FALSE(EndsWithTheTransferCall(bytes));
			EXPECT_EQ(svuXgkickReg, 1) << "ECX";
			EXPECT_TRUE(x86RegTable[1].inuse && x86RegTable[1].type == X86TYPE_SVUXGKICK);
			EXPECT_EQ(checkX86reg(svuViType(), 5, 0), -1) << "no VI mapping stays in ECX";
		}
		svuXgkickCountdown = 0;
		svuXgkickReg = -1;
	}
}

// A second kick emits the first one's transfer before its own address;
// VU0 emits nothing.
TEST_F(SuperVuXgkickEmitTest, ASecondKickSendsTheFirstBeforeItsAddress)
{
	EmuConfig.Gamefixes.XgKickHack = false;
	EmitKick(1, 10);
	uint8_t* const second = xWritePtr;
	EmitKick(2, 10);
	// The call comes before the second kick's SHL.
	const uint8_t shl[3] = {0xC1, 0xE1, 0x04};
	const uint8_t* at = std::search(second, xWritePtr, shl, shl + 3);
	ASSERT_NE(at, xWritePtr);
	bool callBefore = false;
	for (const uint8_t* p = second; p + 5 <= at; ++p)
	{
		int32_t rel;
		std::memcpy(&rel, p + 1, 4);
		callBefore |= *p == 0xE8 && p + 5 + rel == reinterpret_cast<const uint8_t*>(&svuXgkickTransfer);
	}
	EXPECT_TRUE(callBefore);
	EXPECT_EQ(svuXgkickCountdown, 2u);

	svuCurUnit = 0;
	VU0.code = Xgkick(1);
	uint8_t* const before = xWritePtr;
	svuXgkickCountdown = 0;
	svuXgkickReg = -1;
	svuLowerEmitter(VU0.code)(VU0, 0);
	EXPECT_EQ(xWritePtr, before);
	EXPECT_EQ(svuXgkickReg, -1);
}

// The flush writes back every dirty register, frees the XMM registers, and
// afterwards assumes nothing of ECX and EDX; a VI read after it is loaded
// again. Here the kick's ECX was given away meanwhile, so the address comes
// from its memory word.
TEST_F(SuperVuXgkickEmitTest, TheFlushWritesBackAndDropsWhatTheCallClobbers)
{
	static uint32_t readAfter = 0;
	alignas(16) static const uint32_t vf5[4] = {1, 2, 3, 4};
	PutTag(VU1.dataMemory, 0x100, 2, 1, 0, true);
	VU1.VI[1].UL = VU1.VI[7].UL = 0;
	VU1.VI[2].UL = 0x55;
	const int t = svuViType();
	ASSERT_EQ(allocX86reg(1, t, 1, MODE_WRITE), 1);
	xMovRegImm(ECX, 0x1234);
	ASSERT_EQ(allocX86reg(2, t, 2, MODE_READ), 2);
	ASSERT_EQ(allocX86reg(3, t, 7, MODE_WRITE), 3);
	xMovRegImm(EBX, 0x77);
	const int x = allocVFtoXMMreg(-1, 5, MODE_WRITE, 1);
	ASSERT_GE(x, 0);
	xMOVAPS.RegInd(xRegXmm(x), xMem::FromPointer(vf5));
	clearNeededX86regs();
	clearNeededXMMregs();

	svuXgkickReg = 1;
	svuXgkickCountdown = 1;
	svuXgkickAddress = 0x100;
	svuXgkickFlush();
	EXPECT_EQ(svuXgkickCountdown, 0u);
	EXPECT_EQ(svuXgkickReg, -1);
	EXPECT_EQ(checkX86reg(t, 1, 0), -1);
	EXPECT_EQ(checkX86reg(t, 2, 0), -1);
	EXPECT_EQ(checkX86reg(t, 7, 0), 3) << "EBX survives the call";
	EXPECT_FALSE(x86RegTable[3].mode & MODE_WRITE) << "written back";
	for (const XMMRegInfo& info : xmmRegTable)
		EXPECT_FALSE(info.inuse);

	const int again = allocX86reg(-1, t, 2, MODE_READ);
	xMovIndReg(xMem32::FromPointer(&readAfter), xReg32(again));
	freeX86regs();
	Run();
	EXPECT_EQ(VU1.VI[1].UL, 0x1234u);
	EXPECT_EQ(VU1.VI[7].UL, 0x77u);
	EXPECT_EQ(readAfter, 0x55u);
	EXPECT_EQ(std::memcmp(VU1.VF[5].UL, vf5, 16), 0);
	EXPECT_EQ(SentOnPath1(), Vu1Bytes(0x100, 32));
}

// ---- where the transfer lands ----

// The stores of VF1..VF4 into the kicked packet that run before the transfer
// show in what PATH1 carries.
TEST_F(SuperVuXgkickTest, TheTransferLandsWhereTheCountEnds)
{
	const uint32_t kick = Xgkick(1);
	const Pairs tenAfter = {{Nop, kick}, {Nop, SqAt(1, 0x11)}, {Nop, SqAt(2, 0x12)}, {Nop, SqAt(3, 0x13)},
		{Nop, SqAt(4, 0x14)}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop | Ebit, LowerNop},
		{Nop, LowerNop}};
	struct Case
	{
		const char* name;
		bool hack;
		Pairs pairs;
		uint32_t storesSeen;
	};
	const Case cases[] = {
		{"default, 10 pairs after: after the next pair", false, tenAfter, 1},
		{"XgKickHack, 10 pairs after: count 4", true, tenAfter, 3},
		{"XgKickHack, 3 pairs after: count 3, after the second", true,
			{{Nop, kick}, {Nop, SqAt(1, 0x11)}, {Nop | Ebit, SqAt(2, 0x12)}, {Nop, SqAt(3, 0x13)}}, 2},
		{"XgKickHack, 1 pair after: right after the kick's pair", true, {{Nop | Ebit, kick}, {Nop, SqAt(1, 0x11)}}, 0},
		{"default, the second-last pair: after the last", false, {{Nop | Ebit, kick}, {Nop, SqAt(1, 0x11)}}, 1},
		// B to 0x18 with the kick in its delay slot: the block's last pair.
		{"default, in a block's last pair", false,
			{{Nop, B(1)}, {Nop, kick}, {Nop, SqAt(4, 0x14)}, {Nop, SqAt(1, 0x11)}, {Nop | Ebit, LowerNop}, {Nop, LowerNop}}, 0},
		{"XgKickHack, in a block's last pair", true,
			{{Nop, B(1)}, {Nop, kick}, {Nop, SqAt(4, 0x14)}, {Nop, SqAt(1, 0x11)}, {Nop | Ebit, LowerNop}, {Nop, LowerNop}}, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Gamefixes.XgKickHack = c.hack;
		PutCountPacket(VU1);
		const Bytes original = Vu1Bytes(CountPacket, CountPacketBytes);
		VU1.VI[1].UL = CountPacket / 16;
		Write(c.pairs);
		RunSuperVu();
		EXPECT_EQ(SentOnPath1(), CountPacketAfter(VU1, original, c.storesSeen));
	}
}

// Two kicks: the first packet goes before the second kick's address is
// formed, each with the stores that ran before its own transfer.
TEST_F(SuperVuXgkickTest, TwoKicksCloseTogetherSendBothInOrder)
{
	struct Case
	{
		const char* name;
		bool hack;
		Pairs pairs;
		uint32_t seenA, seenB; // whether the store into A (VF1) and into B (VF2) ran first
	};
	const Pairs oneApart = {{Nop, Xgkick(1)}, {Nop, Xgkick(2)}, {Nop, SqAt(1, 0x11)}, {Nop, SqAt(2, 0x21)},
		{Nop | Ebit, LowerNop}, {Nop, LowerNop}};
	const Pairs twoApart = {{Nop, Xgkick(1)}, {Nop, SqAt(1, 0x11)}, {Nop, Xgkick(2)}, {Nop, SqAt(2, 0x21)},
		{Nop, LowerNop}, {Nop, LowerNop}, {Nop, LowerNop}, {Nop | Ebit, LowerNop}, {Nop, LowerNop}};
	const Case cases[] = {
		{"adjacent kicks", false, oneApart, 0, 0},
		{"adjacent kicks, XgKickHack", true, oneApart, 0, 1},
		{"two pairs apart", false, twoApart, 1, 1},
		{"two pairs apart, XgKickHack: the first sent at the second", true, twoApart, 1, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Gamefixes.XgKickHack = c.hack;
		uint8_t* mem = VU1.dataMemory;
		PutTag(mem, 0x100, 2, 1, 0, true);
		PutTag(mem, 0x200, 2, 1, 0, true);
		std::memset(mem + 0x110, 0xA0, 16);
		std::memset(mem + 0x210, 0xB0, 16);
		VuTest::SetVec(VU1.VF[1], 1, 2, 3, 4);
		VuTest::SetVec(VU1.VF[2], 5, 6, 7, 8);
		Bytes expected = Vu1Bytes(0x100, 32), b = Vu1Bytes(0x200, 32);
		if (c.seenA)
			std::memcpy(&expected[16], VU1.VF[1].UL, 16);
		if (c.seenB)
			std::memcpy(&b[16], VU1.VF[2].UL, 16);
		expected.insert(expected.end(), b.begin(), b.end());
		VU1.VI[1].UL = 0x10;
		VU1.VI[2].UL = 0x20;
		Write(c.pairs);
		RunSuperVu();
		EXPECT_EQ(SentOnPath1(), expected);
	}
}

// ---- what the transfer sends ----

// A 32-byte packet at 0x3FF0: 16 bytes from there, 16 from 0, one packet
// posted by one arbiter run, for every VI whose address is 0x3FF0.
TEST_F(SuperVuXgkickTest, APacketAtTheEndWrapsToTheStart)
{
	for (uint32_t vi : {0x3FFu, 0x7FFu, 0xFFFFu})
	{
		SCOPED_TRACE(vi);
		PutTag(VU1.dataMemory, 0x3FF0, 0, 1, 1, true);
		for (int i = 0; i < 16; ++i)
			VU1.dataMemory[i] = (uint8_t)(0x40 + i);
		VU1.VI[3].UL = vi;
		Write({{Nop, Xgkick(3)}, {Nop | Ebit, LowerNop}, {Nop, LowerNop}});
		RunSuperVu();
		Bytes expected = Vu1Bytes(0x3FF0, 16);
		const Bytes start = Vu1Bytes(0, 16);
		expected.insert(expected.end(), start.begin(), start.end());
		const auto sent = KvTest::Sent(KvTest::Drain());
		ASSERT_EQ(sent.size(), 1u) << "one packet";
		EXPECT_EQ(sent[0].first, 0u) << "PATH1";
		EXPECT_EQ(sent[0].second, expected);
		EXPECT_EQ(gifUnit.lastTransferType, 0x100u);
		ResetGif();
	}
}

// Hostile packets in VU1 memory between inaccessible pages: what is sent
// lies inside the 16 KB; a packet whose tags claim more than 16 KB, or never
// end, has size 0: nothing is copied, posted or recorded.
TEST_F(SuperVuXgkickTest, HostilePacketsNeverLeaveVu1Memory)
{
	GuardedVu1Memory guarded;
	ASSERT_TRUE(guarded.IsOk());
	struct Case
	{
		const char* name;
		uint16_t vi;
		void (*put)(uint8_t* mem);
		uint32_t start, bytes; // what is sent, wrapping; 0 bytes: nothing
	};
	const Case cases[] = {
		{"the longest packet, from 0x3FF0", 0xFFFF, [](uint8_t* m) { PutTag(m, 0x3FF0, 2, 0x3FE, 0, true); }, 0x3FF0, 0x3FF0},
		{"a chain of tags across the end", 0x3FE,
			[](uint8_t* m) {
				PutTag(m, 0x3FE0, 0, 0, 1, false);
				PutTag(m, 0x3FF0, 1, 1, 2, false); // its data quadword is at 0
				PutTag(m, 0x0010, 2, 1, 0, true);
			},
			0x3FE0, 80},
		{"IMAGE of 0x7FFF quadwords", 0x3FF, [](uint8_t* m) { PutTag(m, 0x3FF0, 2, 0x7FFF, 0, true); }, 0, 0},
		{"REGLIST of 0x7FFF x 16 registers", 0x123, [](uint8_t* m) { PutTag(m, 0x1230, 1, 0x7FFF, 0, true); }, 0, 0},
		{"a packet of exactly 16 KB", 0x3FF, [](uint8_t* m) { PutTag(m, 0x3FF0, 2, 0x3FF, 0, true); }, 0, 0},
		{"tags that never end", 0x200,
			[](uint8_t* m) {
				for (uint32_t a = 0; a < Vu1MemorySize; a += 16)
					PutTag(m, a, 0, 0, 1, false);
			},
			0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::memset(VU1.dataMemory, 0x5A, Vu1MemorySize);
		c.put(VU1.dataMemory);
		gifUnit.lastTransferType = NotSent;
		VU1.VI[4].UL = c.vi;
		Write({{Nop, Xgkick(4)}, {Nop | Ebit, LowerNop}, {Nop, LowerNop}});
		RunSuperVu();
		const auto posted = KvTest::Drain();
		if (c.bytes == 0)
		{
			EXPECT_TRUE(posted.empty()) << "no arbiter run";
			EXPECT_EQ(gifUnit.path[0].dataEnd, 0u);
			EXPECT_EQ(gifUnit.lastTransferType, NotSent);
		}
		else
		{
			EXPECT_EQ(KvTest::SentOn(posted, 0), Vu1Bytes(c.start, c.bytes));
		}
		ResetGif();
	}
}

// In the VU1-thread mode the packet joins the GS pack being built: copied
// and committed, with no arbiter run; a packet of size 0 adds nothing.
TEST_F(SuperVuXgkickTest, TheVu1ThreadModeCommitsToTheCurrentPack)
{
	BaseVuCpuProvider* const savedProvider = vu1Provider;
	vu1Provider = &interp1; // a provider that may run on the VU1 thread
	EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
	EmuConfig.Speedhacks.vuThread = true;
	PutTag(VU1.dataMemory, 0x3FF0, 2, 1, 0, true);
	PutTag(VU1.dataMemory, 0x100, 2, 0x7FFF, 0, true);
	gifUnit.lastTransferType = NotSent;
	svuXgkickTransfer(0x3FF0);
	GifPath& path1 = gifUnit.path[0];
	EXPECT_EQ(path1.dataEnd, 32u);
	EXPECT_EQ(path1.readPos, 32u);
	EXPECT_EQ(path1.packet.size, 32u);
	EXPECT_EQ(Bytes(path1.buffer, path1.buffer + 32), Vu1Bytes(0x3FF0, 32));
	svuXgkickTransfer(0x100);
	EXPECT_EQ(path1.packet.size, 32u);
	EXPECT_TRUE(KvTest::Drain().empty());
	EXPECT_EQ(gifUnit.lastTransferType, NotSent);
	vu1Provider = savedProvider;
	EmuConfig.Cpu.Recompiler = savedRecompiler;
	EmuConfig.Speedhacks = savedSpeedhacks;
}

// ---- registers around the transfer ----

// VI values cached in ECX and EDX before a kick are read correctly after its
// transfer; a D bit between the kick and its transfer takes the kick's ECX
// away (the address then comes from memory). Against the interpreter.
TEST_F(SuperVuXgkickTest, CachedViValuesSurviveTheTransfer)
{
	struct Case
	{
		const char* name;
		bool hack;
		Pairs pairs;
	};
	const Case cases[] = {
		{"VI1 in ECX, VI2 in EDX",
			false,
			{{Nop, Iaddiu(1, 0, 5)}, {Nop, Iaddiu(2, 0, 7)}, {Nop, Xgkick(3)}, {Nop, Iaddiu(4, 2, 1)}, {Nop, Iadd(5, 1, 2)},
				{Nop, Iadd(6, 4, 2)}, {Nop | Ebit, Iadd(7, 5, 6)}, {Nop, Iadd(8, 1, 4)}}},
		{"the kick's VI just written",
			true,
			{{Nop, Iaddiu(3, 0, 0x10)}, {Nop, Xgkick(3)}, {Nop, Iaddiu(3, 3, 0x10)}, {Nop, Iadd(5, 3, 3)},
				{Nop | Ebit, Xgkick(3)}, {Nop, Iadd(6, 5, 3)}}},
		{"a D bit after the kick",
			true,
			{{Nop, Iaddiu(1, 0, 5)}, {Nop, Iaddiu(2, 0, 7)}, {Nop, Xgkick(3)}, {Nop | Dbit, Iaddiu(4, 0, 9)},
				{Nop, Iaddiu(5, 0, 11)}, {Nop, Iadd(6, 1, 2)}, {Nop, Iadd(7, 4, 5)}, {Nop | Ebit, Iadd(8, 6, 7)},
				{Nop, Iadd(9, 2, 4)}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Gamefixes.XgKickHack = c.hack;
		VuTest::ClearUnits();
		PutTag(VU1.dataMemory, 0x100, 2, 1, 0, true);
		PutTag(VU1.dataMemory, 0x200, 0, 1, 1, true);
		VU1.VI[3].UL = 0x10;
		Write(c.pairs);
		ExpectSameWithPath1();
	}
	EXPECT_EQ(VU1.VI[6].UL, 12u);
	EXPECT_EQ(VU1.VI[7].UL, 20u);
	EXPECT_EQ(VU1.VI[8].UL, 32u);
	EXPECT_EQ(VU1.VI[9].UL, 16u);
}

// ---- XTOP and XITOP ----

// Each unit reads its own VIF: the low 16 bits, zero-extended in the host
// register; It = VI0 writes nothing.
TEST_F(SuperVuXgkickTest, XtopAndXitopReadTheUnitsOwnVif)
{
	vif0Regs.top = 0xABCD01AB;
	vif0Regs.itop = 0x000002CD;
	vif1Regs.top = 0x000003EF;
	vif1Regs.itop = 0xFFFF0123;
	const uint32_t top[2] = {0x1AB, 0x3EF}, itop[2] = {0x2CD, 0x123};
	for (unsigned u : {0u, 1u})
	{
		SCOPED_TRACE(u);
		unit = u;
		VuTest::ClearUnits();
		Write({{Nop, Xtop(2)}, {Nop, Xitop(3)}, {Nop, Xtop(0)}, {Nop, Xitop(0)}, {Nop, Iaddiu(4, 2, 1)},
			{Nop | Ebit, Iadd(5, 3, 2)}, {Nop, LowerNop}});
		RunSuperVu();
		EXPECT_EQ(Regs().VI[2].UL, top[u]);
		EXPECT_EQ(Regs().VI[3].UL, itop[u]);
		EXPECT_EQ(Regs().VI[0].UL, 0u);
		EXPECT_EQ(Regs().VI[4].UL, top[u] + 1);
		EXPECT_EQ(Regs().VI[5].UL, top[u] + itop[u]);
	}
}

// ---- against the interpreter ----

// Random programs of kicks (packets anywhere, the wrap at 16 KB, VI values
// with any high bits, kicks in any pair of a block), integer ops on the
// kicks' registers, XTOP/XITOP, stores away from the packets, D bits and
// forward jumps, with and without "XgKickHack", on both units (VU0's kicks
// send nothing). Every quadword outside the packets is an IMAGE tag too
// long for VU1 memory, so a kick that misses a packet sends nothing and the
// stores never touch what a pending kick sends; no tag names A+D.
TEST_F(SuperVuXgkickTest, RandomKickProgramsMatchTheInterpreter)
{
	std::mt19937 rng(91126);
	auto below = [&](uint32_t n) { return (uint32_t)(rng() % n); };
	size_t sent = 0;
	for (unsigned u : {0u, 1u})
		for (bool hack : {false, true})
			for (int round = 0; round < 250; ++round)
			{
				SCOPED_TRACE(::testing::Message() << "unit " << u << ", hack " << hack << ", round " << round);
				unit = u;
				EmuConfig.Gamefixes.XgKickHack = hack;
				VuTest::ClearUnits();
				uint8_t* mem = VU1.dataMemory;
				for (uint32_t a = 0; a < Vu1MemorySize; a += 16)
				{
					PutTag(mem, a, 2, 0x7FFF, 0, false);
					const uint32_t noise[2] = {(uint32_t)rng(), (uint32_t)rng()};
					std::memcpy(mem + a + 8, noise, 8);
				}
				if (u == 0)
					for (uint32_t i = 0; i < Vu0MemorySize; ++i)
						VU0.dataMemory[i] = (uint8_t)rng();
				// Packets below 0x1E00 or across the end (at most 30 quadwords); stores go to 0x2000-0x2FFF.
				uint32_t packets[4];
				for (uint32_t& q : packets)
				{
					q = below(3) ? below(0x1C0) : 0x3F0 + below(16);
					uint32_t at = q * 16;
					const uint32_t tags = 1 + below(3);
					for (uint32_t t = 0; t < tags; ++t)
					{
						const uint32_t flg = below(3), nloop = below(4), nreg = 1 + below(3);
						PutTag(mem, at & 0x3FF0, flg, nloop, nreg, t + 1 == tags);
						const uint32_t data = flg == 0 ? nloop * nreg * 16 : flg == 1 ? (nloop * nreg * 8 + 15) / 16 * 16
																					  : nloop * 16;
						at += 16 + data;
					}
				}
				for (int r = 1; r < 5; ++r)
					Regs().VI[r].UL = packets[r - 1] | below(64) << 10;
				for (int r = 5; r < 13; ++r)
					Regs().VI[r].UL = below(0x10000);
				for (int k = 1; k < 5; ++k)
					VuTest::SetVec(Regs().VF[k], (uint32_t)rng(), (uint32_t)rng(), (uint32_t)rng(), (uint32_t)rng());
				vif0Regs.itop = vif1Regs.itop = below(0x400);
				vif1Regs.top = below(0x400);

				Pairs pairs;
				const uint32_t length = 6 + below(20);
				while (pairs.size() < length)
				{
					uint32_t upper = below(8) ? Nop : Nop | Dbit;
					uint32_t lower = LowerNop;
					switch (below(10))
					{
						case 0:
						case 1:
						case 2: lower = Xgkick(below(13)); break;
						case 3: lower = Iaddiu(1 + below(12), below(13), below(0x800)); break;
						case 4: lower = Iadd(5 + below(8), below(13), below(13)); break;
						case 5: lower = VuEnc::LowerSpecial(49 + 3 * below(2) + below(2), below(13), below(13), 5 + below(8)); break;
						case 6: lower = SqAt(1 + below(4), 0x200 + below(0x100)); break;
						case 7: lower = u ? (below(2) ? Xtop(5 + below(8)) : Xitop(5 + below(8))) : Xitop(5 + below(8)); break;
						case 8:
							if (pairs.size() + 4 < length)
							{
								// B over one or two pairs; its delay slot holds no branch.
								const uint32_t skip = 1 + below(2);
								pairs.push_back({Nop, B(skip)});
								pairs.push_back({Nop, Xgkick(below(13))});
								for (uint32_t s = 0; s < skip; ++s)
									pairs.push_back({Nop, SqAt(1, 0x200 + below(0x100))});
								continue;
							}
							break;
						default: break;
					}
					pairs.push_back({upper, lower});
				}
				pairs.push_back({Nop | Ebit, Xgkick(below(13))});
				pairs.push_back({Nop, Xgkick(below(13))});
				Write(pairs);
				sent += ExpectSameWithPath1();
				if (u == 0)
				{
					EXPECT_EQ(gifUnit.path[0].dataEnd, 0u) << "VU0 sends nothing";
				}
			}
	EXPECT_GT(sent, 0u) << "the programs send packets";
}
