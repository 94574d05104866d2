// Memory-access code generation: every width, direction and sign over
// direct pages, handler pages, a TLB miss and constant addresses, run once
// through the emitted code and once through the C++ vtlb accessors on the
// same machine state; the dispatcher page's layout; the INTC_STAT shortcut.

#include "x86/vtlbCodegen.h"

#include "hw/Hw.h"
#include "memory/vtlb.h"
#include "settings/Config.h"
#include "support/ConsoleCapture.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/RegisterAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace
{
	const uint32_t RamBase = 0x00100000;
	const uint32_t RamSize = 0x10000;
	const uint32_t HandlerBase = 0x10000000; // recording handler, physical = virtual
	const uint32_t IntcPage = 0x1000F000;
	const uint32_t MissBase = 0x20000000; // never mapped

	struct Access
	{
		int bits;
		bool write;
		uint32_t addr;
		uint64_t lo, hi;
		bool operator==(const Access& o) const
		{
			return bits == o.bits && write == o.write && addr == o.addr && lo == o.lo && hi == o.hi;
		}
	};
	std::vector<Access> handlerLog;
	struct Miss
	{
		uint32_t addr, code;
		bool operator==(const Miss& o) const { return addr == o.addr && code == o.code; }
	};
	std::vector<Miss> missLog;

	// Read values with the top bit set, so sign extension shows.
	uint64_t ReadValue(uint32_t addr)
	{
		return 0xF0E1D2C3B4A59687ull ^ (uint64_t(addr) * 0x9E3779B97F4A7C15ull);
	}

	template <typename T>
	T KV_FASTCALL RecRead(uint32_t addr)
	{
		handlerLog.push_back({int(sizeof(T) * 8), false, addr, 0, 0});
		return T(ReadValue(addr));
	}
	void KV_FASTCALL RecRead64(uint32_t addr, uint64_t* out)
	{
		handlerLog.push_back({64, false, addr, 0, 0});
		*out = ReadValue(addr);
	}
	void KV_FASTCALL RecRead128(uint32_t addr, EeReg128* out)
	{
		handlerLog.push_back({128, false, addr, 0, 0});
		out->UD[0] = ReadValue(addr);
		out->UD[1] = ~ReadValue(addr);
	}
	template <typename T>
	void KV_FASTCALL RecWrite(uint32_t addr, T value)
	{
		handlerLog.push_back({int(sizeof(T) * 8), true, addr, uint64_t(value), 0});
	}
	void KV_FASTCALL RecWrite64(uint32_t addr, const uint64_t* value)
	{
		handlerLog.push_back({64, true, addr, *value, 0});
	}
	void KV_FASTCALL RecWrite128(uint32_t addr, const EeReg128* value)
	{
		handlerLog.push_back({128, true, addr, value->UD[0], value->UD[1]});
	}

	void RecordMiss(uint32_t addr, int32_t, uint32_t code)
	{
		missLog.push_back({addr, code});
	}

	uint8_t* LowAlloc(size_t size)
	{
		for (uintptr_t hint = 0x38000000; hint < 0x70000000; hint += 0x01000000)
		{
			void* p = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (p == MAP_FAILED)
				continue;
			if (reinterpret_cast<uintptr_t>(p) < 0x80000000u)
				return static_cast<uint8_t*>(p);
			munmap(p, size);
		}
		return nullptr;
	}

	class VtlbCodegenTest : public ::testing::Test
	{
	protected:
		static inline uint8_t* ram = nullptr;
		static inline uint8_t* code = nullptr;
		static inline GeneratedCodeGate* gate = nullptr;

		static void SetUpTestSuite()
		{
			ram = LowAlloc(RamSize);
			void* p = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			code = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
			ASSERT_NE(ram, nullptr);
			ASSERT_NE(code, nullptr);
			vtlbAllocVirtualMap();
			vtlbInit();
			vtlbMapBlock(ram, RamBase, RamSize);
			const vtlbHandler id = vtlbRegisterHandler(RecRead<uint8_t>, RecRead<uint16_t>, RecRead<uint32_t>, RecRead64,
				RecRead128, RecWrite<uint8_t>, RecWrite<uint16_t>, RecWrite<uint32_t>, RecWrite64, RecWrite128);
			vtlbMapHandler(id, HandlerBase, VtlbPageSize);
			vtlbMapHandler(id, IntcPage, VtlbPageSize);
			vtlbMapVirtual(RamBase, RamBase, RamSize);
			vtlbMapVirtual(HandlerBase, HandlerBase, VtlbPageSize);
			vtlbMapVirtual(IntcPage, IntcPage, VtlbPageSize);
			gate = new GeneratedCodeGate;
		}
		static void TearDownTestSuite()
		{
			delete gate;
			gate = nullptr;
		}

		void SetUp() override
		{
			m_savedMiss = vtlbGuestTlbMiss;
			m_savedCpu = eeCpu;
			m_savedSettings = EmuConfig;
			vtlbGuestTlbMiss = RecordMiss;
			eeCpu = &eeInterpreterCpu;
			EmuConfig.Cpu.Recompiler.EnableEECache = false;
			ResetAllocator();
		}
		void TearDown() override
		{
			vtlbGuestTlbMiss = m_savedMiss;
			eeCpu = m_savedCpu;
			EmuConfig = m_savedSettings;
		}

		static void ResetAllocator()
		{
			initX86regs();
			initMMXregs();
			initXMMregs();
			mmxRegsUsed = false;
		}

		static void FillRam()
		{
			for (uint32_t i = 0; i < RamSize; ++i)
				ram[i] = uint8_t(i * 7 + 0x81);
		}

		struct Outcome
		{
			uint32_t eax = 0;
			alignas(16) EeReg128 buffer{};
			std::vector<uint8_t> ram;
			std::vector<Access> handlers;
			std::vector<Miss> misses;
		};

		// Runs one access through emitted code (constant address or not).
		Outcome RunEmitted(int bits, bool write, bool sign, uint32_t addr, bool constant)
		{
			FillRam();
			handlerLog.clear();
			missLog.clear();
			ResetAllocator();
			static uint32_t inAddr, inValue, outEax;
			alignas(16) static EeReg128 buffer;
			buffer.UD[0] = 0x1122334455667788ull;
			buffer.UD[1] = 0x99AABBCCDDEEFF00ull;
			inAddr = addr;
			inValue = 0x8899AABB;
			outEax = 0;

			xWritePtr = code;
			const void* entry = xWritePtr;
			xMovRegInd(ECX, xMem32::FromPointer(&inAddr));
			if (bits >= 64)
				xMovRegImm(EDX, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&buffer)));
			else
				xMovRegInd(EDX, xMem32::FromPointer(&inValue));
			if (constant)
			{
				if (write)
					vtlbEmitConstWrite(bits, addr);
				else if (bits >= 64)
					vtlbEmitConstReadWide(bits, addr);
				else
					vtlbEmitConstRead(bits, sign, addr);
			}
			else if (write)
				vtlbEmitWrite(bits);
			else if (bits >= 64)
				vtlbEmitReadWide(bits);
			else
				vtlbEmitRead(bits, sign);
			xMovIndReg(xMem32::FromPointer(&outEax), EAX);
			xWrite8(0xE9);
			xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gate->ExitAddress()) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
			gate->Run(entry);

			Outcome o;
			o.eax = outEax;
			o.buffer = buffer;
			o.ram.assign(ram, ram + RamSize);
			o.handlers = handlerLog;
			o.misses = missLog;
			if (bits >= 64 || write)
				o.eax = 0; // the write and wide forms leave EAX undefined
			return o;
		}

		// The same access through the C++ accessors.
		Outcome RunReference(int bits, bool write, bool sign, uint32_t addr)
		{
			FillRam();
			handlerLog.clear();
			missLog.clear();
			Outcome o;
			alignas(16) EeReg128 buffer;
			buffer.UD[0] = 0x1122334455667788ull;
			buffer.UD[1] = 0x99AABBCCDDEEFF00ull;
			const uint32_t value = 0x8899AABB;
			if (write)
			{
				switch (bits)
				{
					case 8: vtlbWrite8(addr, uint8_t(value)); break;
					case 16: vtlbWrite16(addr, uint16_t(value)); break;
					case 32: vtlbWrite32(addr, value); break;
					case 64: vtlbWrite64(addr, &buffer.UD[0]); break;
					case 128: vtlbWrite128(addr, &buffer); break;
				}
			}
			else
			{
				switch (bits)
				{
					case 8: o.eax = sign ? uint32_t(int32_t(int8_t(vtlbRead8(addr)))) : vtlbRead8(addr); break;
					case 16: o.eax = sign ? uint32_t(int32_t(int16_t(vtlbRead16(addr)))) : vtlbRead16(addr); break;
					case 32: o.eax = vtlbRead32(addr); break;
					case 64: vtlbRead64(addr, &buffer.UD[0]); break;
					case 128: vtlbRead128(addr, &buffer); break;
				}
			}
			o.buffer = buffer;
			o.ram.assign(ram, ram + RamSize);
			o.handlers = handlerLog;
			o.misses = missLog;
			return o;
		}

		void (*m_savedMiss)(uint32_t, int32_t, uint32_t) = nullptr;
		R5900CpuTable* m_savedCpu = nullptr;
		EmuCoreSettings m_savedSettings;
	};

	std::string Describe(int bits, bool write, bool sign, uint32_t addr, bool constant)
	{
		char text[96];
		std::snprintf(text, sizeof(text), "%s%s %d bits at %08X%s", write ? "write" : "read", sign ? " signed" : "",
			bits, addr, constant ? " (constant address)" : "");
		return text;
	}

	// Where a rel32 read at `at` lands, counted from the instruction's end `end`; the target
	// can lie anywhere in the address space, so this is address arithmetic, not pointer arithmetic.
	const void* Rel32Target(const uint8_t* at, const uint8_t* end)
	{
		int32_t rel;
		std::memcpy(&rel, at, 4);
		return reinterpret_cast<const void*>(uintptr_t(end) + uint32_t(rel));
	}
} // namespace

TEST_F(VtlbCodegenTest, EmittedAccessesMatchTheAccessors)
{
	KvTest::ConsoleCapture quiet; // the misses are logged
	struct Kind
	{
		int bits;
		bool write, sign;
	};
	const Kind kinds[] = {{8, false, false}, {8, false, true}, {16, false, false}, {16, false, true}, {32, false, false},
		{64, false, false}, {128, false, false}, {8, true, false}, {16, true, false}, {32, true, false}, {64, true, false},
		{128, true, false}};
	const uint32_t places[] = {
		RamBase,                  // page start
		RamBase + 0x0FF0,         // last 16 bytes of a page
		RamBase + 0x0FFD,         // misaligned, running past a page end (the next page is ours)
		RamBase + RamSize - 0x10, // the last 16 bytes of the mapping
		RamBase + 0x1233,         // misaligned in a page
		HandlerBase,
		HandlerBase + 0xFF0,
		HandlerBase + 0x123,
		MissBase + 0x40, // TLB miss
		0xFFFFFFF0u,     // the top of the address space
	};
	int compared = 0, viaHandler = 0, viaMiss = 0;
	for (const Kind& k : kinds)
		for (uint32_t addr : places)
		{
			const uint32_t size = k.bits / 8;
			if (k.bits == 128 && (addr & 15))
				continue; // aligned moves: the translators align 128-bit addresses
			if (addr >= RamBase && addr < RamBase + RamSize && addr + size > RamBase + RamSize)
				continue;
			const Outcome ref = RunReference(k.bits, k.write, k.sign, addr);
			viaHandler += !ref.handlers.empty();
			viaMiss += !ref.misses.empty();
			for (bool constant : {false, true})
			{
				const Outcome got = RunEmitted(k.bits, k.write, k.sign, addr, constant);
				const std::string what = Describe(k.bits, k.write, k.sign, addr, constant);
				EXPECT_EQ(got.eax, ref.eax) << what;
				EXPECT_EQ(got.buffer.UD[0], ref.buffer.UD[0]) << what;
				EXPECT_EQ(got.buffer.UD[1], ref.buffer.UD[1]) << what;
				EXPECT_TRUE(got.ram == ref.ram) << what;
				EXPECT_TRUE(got.handlers == ref.handlers) << what << ": " << got.handlers.size() << " vs " << ref.handlers.size();
				EXPECT_TRUE(got.misses == ref.misses) << what;
				++compared;
			}
		}
	EXPECT_GT(compared, 150);
	EXPECT_EQ(viaHandler, 12 * 3 - 2); // the 128-bit read and write skip the unaligned handler place
	EXPECT_GE(viaMiss, 12);
}

TEST_F(VtlbCodegenTest, DispatcherPageLayout)
{
	const uint8_t* page = vtlbDispatcherPage;
	EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
	EXPECT_EQ(vtlbDispatcherAddress(0, 0, false), page);
	EXPECT_EQ(vtlbDispatcherAddress(0, 0, true), page + 5 * 64);
	EXPECT_EQ(vtlbDispatcherAddress(0, 1, true), page + 6 * 64);
	EXPECT_EQ(vtlbDispatcherAddress(1, 0, false), page + 448);
	EXPECT_EQ(vtlbDispatcherAddress(1, 4, false), page + 11 * 64);

	// Each stub: MOVZX eax, al; SUB ecx, 80000000; SUB ecx, eax; CALL [eax*4 + row] ...; JMP ebx.
	for (int s = 0; s < 12; ++s)
	{
		const uint8_t* stub = page + 64 * s;
		const uint8_t head[] = {0x0F, 0xB6, 0xC0, 0x81, 0xE9, 0x00, 0x00, 0x00, 0x80, 0x29, 0xC1, 0xFF, 0x14, 0x85};
		EXPECT_EQ(std::memcmp(stub, head, sizeof(head)), 0) << "stub " << s;
		int end = 64;
		while (end > 0 && stub[end - 1] == 0xCC)
			--end;
		EXPECT_EQ(stub[end - 2], 0xFF) << s;
		EXPECT_EQ(stub[end - 1], 0xE3) << s; // JMP ebx
	}
	// The row of stub 7 (write 8 bits) is W8.
	uint32_t row;
	std::memcpy(&row, page + 448 + 14, 4);
	EXPECT_EQ(row, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vtlbRecord.vtlbHandlerTable.W8)));
	for (int i = 12 * 64; i < 4096; ++i)
		ASSERT_EQ(page[i], 0xCC) << i;
}

TEST_F(VtlbCodegenTest, LookupSequenceAndPlaceholder)
{
	xWritePtr = code;
	uint8_t* start = xWritePtr;
	uint8_t* placeholder = vtlbEmitLookup();
	const uint32_t map = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vtlbRecord.vtlbVirtualMap));
	std::vector<uint8_t> expected = {0x89, 0xC8, 0xC1, 0xE8, 0x0C, 0x8B, 0x04, 0x85};
	for (int i = 0; i < 4; ++i)
		expected.push_back(uint8_t(map >> (8 * i)));
	for (uint8_t b : {0xBB, 0xCD, 0xCD, 0xCD, 0xCD, 0x01, 0xC1})
		expected.push_back(b);
	EXPECT_EQ(std::vector<uint8_t>(start, xWritePtr), expected);
	EXPECT_EQ(placeholder, start + 13);

	// An 8-bit signed read: MOVSX eax, byte [ecx] after the jump, here the
	// far (6-byte) form.
	xWritePtr = code;
	vtlbEmitRead(8, true);
	EXPECT_EQ(code[19], 0x0F);
	EXPECT_EQ(code[20], 0x88);
	EXPECT_EQ(Rel32Target(code + 21, code + 25), vtlbDispatcherAddress(0, 0, true));
	const uint8_t movsx[] = {0x0F, 0xBE, 0x01};
	EXPECT_EQ(std::memcmp(code + 25, movsx, 3), 0);

	// A 32-bit write: the placeholder holds the address after MOV [ecx], edx.
	xWritePtr = code;
	vtlbEmitWrite(32);
	EXPECT_EQ(code[25], 0x89);
	EXPECT_EQ(code[26], 0x11);
	uint32_t resume;
	std::memcpy(&resume, code + 13, 4);
	EXPECT_EQ(resume, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code + 27)));
	EXPECT_EQ(xWritePtr, code + 27);

	// A dirty guest register cached in EBX is written back before the
	// lookup overwrites EBX, and leaves the allocator's table.
	initX86regs();
	xWritePtr = code;
	ASSERT_EQ(allocX86reg(EBX.Id, X86TYPE_GPR, 9, MODE_WRITE), EBX.Id);
	vtlbEmitLookup();
	EXPECT_FALSE(x86RegTable[EBX.Id].inuse);
	const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cpuRegs.GPR[9].UL[0]));
	std::vector<uint8_t> writeBack = {0x89, 0x1D};
	for (int i = 0; i < 4; ++i)
		writeBack.push_back(uint8_t(slot >> (8 * i)));
	EXPECT_EQ(std::vector<uint8_t>(code, code + 6), writeBack);
	EXPECT_EQ(std::vector<uint8_t>(code + 6, xWritePtr), expected);
	initX86regs();
}

TEST_F(VtlbCodegenTest, IntcStatShortcut)
{
	eeHwReg32(INTC_STAT) = 0x00000404;
	EmuConfig.Speedhacks.IntcStat = false;
	xWritePtr = code;
	vtlbEmitConstRead(32, false, INTC_STAT);
	std::vector<uint8_t> expected = {0xA1};
	const uint32_t storage = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&eeHwReg32(INTC_STAT)));
	for (int i = 0; i < 4; ++i)
		expected.push_back(uint8_t(storage >> (8 * i)));
	EXPECT_EQ(std::vector<uint8_t>(code, xWritePtr), expected);
	EXPECT_EQ(RunEmitted(32, false, false, INTC_STAT, true).eax, 0x404u);
	EXPECT_TRUE(handlerLog.empty());

	// With the speed hack on: MOV ecx, 1000F000 and the handler's call.
	EmuConfig.Speedhacks.IntcStat = true;
	ResetAllocator();
	xWritePtr = code;
	vtlbEmitConstRead(32, false, INTC_STAT);
	const uint8_t movEcx[] = {0xB9, 0x00, 0xF0, 0x00, 0x10};
	ASSERT_EQ(xWritePtr - code, 10);
	EXPECT_EQ(std::memcmp(code, movEcx, 5), 0);
	EXPECT_EQ(code[5], 0xE8);
	EXPECT_EQ(Rel32Target(code + 6, code + 10), reinterpret_cast<const void*>(&RecRead<uint32_t>));
	const Outcome o = RunEmitted(32, false, false, INTC_STAT, true);
	EXPECT_EQ(o.eax, uint32_t(ReadValue(INTC_STAT)));
	ASSERT_EQ(o.handlers.size(), 1u);

	// Other widths of that page always call.
	EmuConfig.Speedhacks.IntcStat = false;
	ResetAllocator();
	xWritePtr = code;
	vtlbEmitConstRead(16, false, INTC_STAT);
	EXPECT_EQ(code[5], 0xE8);
	const uint8_t movzx[] = {0x0F, 0xB7, 0xC0};
	EXPECT_EQ(std::memcmp(code + 10, movzx, 3), 0);
	EXPECT_EQ(xWritePtr, code + 13);
}

TEST_F(VtlbCodegenTest, CopiesPickTheirRegisters)
{
	const xMem dst(EDX + 0), src(ECX + 0);
	// A free XMM register: MOVLPS through it.
	xWritePtr = code;
	vtlbEmitCopy64(dst, src);
	EXPECT_EQ(code[0], 0x0F);
	EXPECT_EQ(code[1], 0x12);
	EXPECT_EQ(code[3], 0x0F);
	EXPECT_EQ(code[4], 0x13);
	EXPECT_FALSE(xmmRegTable[code[2] >> 3 & 7].inuse);

	// MMX already in use: MOVQ through an MMX register.
	mmxRegsUsed = true;
	xWritePtr = code;
	vtlbEmitCopy64(dst, src);
	EXPECT_EQ(code[1], 0x6F);
	EXPECT_EQ(code[4], 0x7F);

	// Nothing free: four moves through EAX.
	for (int i = 0; i < 8; ++i)
	{
		xmmRegTable[i] = {1, uint8_t(i), XMMTYPE_FPREG, MODE_READ, 1, 0, 0};
		mmxRegTable[i] = {1, uint8_t(MMX_FPU + i), MODE_READ, 1, 0};
	}
	xWritePtr = code;
	vtlbEmitCopy64(dst, src);
	const uint8_t moves[] = {0x8B, 0x01, 0x89, 0x02, 0x8B, 0x41, 0x04, 0x89, 0x42, 0x04};
	ASSERT_EQ(xWritePtr - code, 10);
	EXPECT_EQ(std::memcmp(code, moves, sizeof(moves)), 0);

	// A 128-bit copy with no free XMM register saves and restores xmm0.
	xWritePtr = code;
	vtlbEmitCopy128(dst, src);
	ASSERT_EQ(xWritePtr - code, 20);
	EXPECT_EQ(code[0], 0x0F);
	EXPECT_EQ(code[1], 0x29);
	EXPECT_EQ(code[2], 0x05);
	const uint8_t through[] = {0x0F, 0x28, 0x01, 0x0F, 0x29, 0x02};
	EXPECT_EQ(std::memcmp(code + 7, through, 6), 0);
	EXPECT_EQ(code[13], 0x0F);
	EXPECT_EQ(code[14], 0x28);
	EXPECT_EQ(code[15], 0x05);
	EXPECT_EQ(std::memcmp(code + 3, code + 16, 4), 0); // the same slot
	for (int i = 0; i < 8; ++i)
		EXPECT_TRUE(xmmRegTable[i].inuse);
}

TEST_F(VtlbCodegenTest, AddressTranslateMatchesThePhysicalMap)
{
	vtlbAllocPhysicalMap();
	vtlbMapVirtual(0x00200000, RamBase, VtlbPageSize); // a second view of the RAM's first page
	static uint32_t inAddr, outEax;
	xWritePtr = code;
	const void* entry = xWritePtr;
	xMovRegInd(ECX, xMem32::FromPointer(&inAddr));
	vtlbEmitAddressTranslate();
	xMovIndReg(xMem32::FromPointer(&outEax), EAX);
	xWrite8(0xE9);
	xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gate->ExitAddress()) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
	for (uint32_t addr : {0x00200000u, 0x00200FFFu, 0x00100ABCu, 0x12345678u, 0x7FFFFFFFu})
	{
		inAddr = addr;
		gate->Run(entry);
		EXPECT_EQ(outEax, vtlbVirtualToPhysical(addr)) << std::hex << addr;
	}
	EXPECT_EQ(vtlbVirtualToPhysical(0x00200123), RamBase + 0x123);
	std::free(vtlbRecord.vtlbPhysicalMap);
	vtlbRecord.vtlbPhysicalMap = nullptr;
	vtlbUnmapVirtual(0x00200000, VtlbPageSize);
}
