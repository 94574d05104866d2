// Entering generated code with an aligned stack, calling C++ from it, and
// leaving it on a C++ exception without unwinding through generated frames;
// the gate's page when the host refuses to change its protection.

#include "x86/DispatcherPage.h"
#include "x86/GeneratedCodeGate.h"

#include "Utilities/Exceptions.h"
#include "Utilities/FastCall.h"
#include "support/ConsoleCapture.h"
#include "support/ProcMaps.h"
#include "support/RefusingMprotect.h"
#include "x86emitter/x86emitter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>

namespace
{
	const wxString HostRefusal = wxString::FromUTF8(std::strerror(ENOMEM));

	// Executable memory for the routines under test.
	class CodeArea
	{
	public:
		CodeArea()
		{
			void* p = mmap(nullptr, 65536, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			m_base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
			xWritePtr = m_base;
		}
		~CodeArea()
		{
			if (m_base)
				munmap(m_base, 65536);
		}
		uint8_t* base() const { return m_base; }

	private:
		uint8_t* m_base;
	};

	void EmitCall(const void* target)
	{
		xWrite8(0xE8);
		xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
	}

	void EmitJmp(const void* target)
	{
		xWrite8(0xE9);
		xWrite32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(xWritePtr + 4)));
	}

	uint32_t stackAtCall;
	int calls;

	// ecx = value; throws for odd values.
	uint32_t KV_FASTCALL HalveOrThrow(uint32_t value, uint32_t tag)
	{
		return CallGuarded([&]() -> uint32_t {
			++calls;
			if (value & 1)
				throw Exception::RuntimeError().SetDiagnosticMessage(wxString::Format(L"odd %u tag %u", value, tag));
			return value / 2;
		});
	}

	uint32_t KV_FASTCALL ThrowStd(uint32_t, uint32_t)
	{
		return CallGuarded([]() -> uint32_t { throw std::range_error("out of range"); });
	}

	// A routine that clobbers every callee-saved register, records the stack
	// pointer at the call, calls `callee`(ecx = [input], edx = 7), stores the
	// result and leaves through the gate's exit.
	const void* EmitCaller(GeneratedCodeGate& gate, const void* callee, const uint32_t* input, uint32_t* output)
	{
		const void* entry = xWritePtr;
		for (int r : {3, 5, 6, 7})
			xMovRegImm(xReg32(r), static_cast<int32_t>(0xDEAD0000u + r));
		xMovRegInd(ECX, xMem32::FromPointer(input));
		xMovRegImm(EDX, 7);
		xMovIndReg(xMem32::FromPointer(&stackAtCall), ESP);
		EmitCall(callee);
		xMovIndReg(xMem32::FromPointer(output), EAX);
		EmitJmp(gate.ExitAddress());
		return entry;
	}

	uint32_t CurrentEsp()
	{
		uint32_t esp;
		__asm__ __volatile__("mov %%esp, %0"
							 : "=r"(esp));
		return esp;
	}
} // namespace

TEST(GeneratedCodeGate, CallsOutWithAnAlignedStackAndReturns)
{
	CodeArea area;
	ASSERT_NE(area.base(), nullptr);
	GeneratedCodeGate gate;
	static uint32_t input, output;
	const void* code = EmitCaller(gate, reinterpret_cast<const void*>(&HalveOrThrow), &input, &output);

	for (uint32_t v = 0; v < 64; v += 2)
	{
		input = v;
		output = ~0u;
		gate.Run(code);
		EXPECT_EQ(output, v / 2);
		EXPECT_EQ(stackAtCall % 16, 0u);
	}
}

TEST(GeneratedCodeGate, ExceptionsArriveIntactAndTheStackStaysSound)
{
	CodeArea area;
	ASSERT_NE(area.base(), nullptr);
	GeneratedCodeGate gate;
	static uint32_t input, output;
	const void* code = EmitCaller(gate, reinterpret_cast<const void*>(&HalveOrThrow), &input, &output);

	calls = 0;
	volatile uint32_t guard = 0x12345678; // lives across every round trip
	const uint32_t espBefore = CurrentEsp();
	int thrown = 0;
	for (uint32_t v = 0; v < 2000; ++v)
	{
		input = v;
		output = ~0u;
		try
		{
			gate.Run(code);
			EXPECT_EQ(output, v / 2);
		}
		catch (const Exception::RuntimeError& e)
		{
			++thrown;
			EXPECT_EQ(e.DiagnosticMessage(), wxString::Format(L"odd %u tag 7", v));
			EXPECT_EQ(output, ~0u); // the code after the call never ran
		}
		ASSERT_EQ(CurrentEsp(), espBefore) << v;
	}
	EXPECT_EQ(thrown, 1000);
	EXPECT_EQ(calls, 2000);
	EXPECT_EQ(guard, 0x12345678u);
	EXPECT_EQ(GeneratedCodeGate::Current(), nullptr);

	// Any exception type, and a normal run afterwards.
	const void* std = EmitCaller(gate, reinterpret_cast<const void*>(&ThrowStd), &input, &output);
	EXPECT_THROW(gate.Run(std), std::range_error);
	input = 10;
	gate.Run(code);
	EXPECT_EQ(output, 5u);
}

namespace
{
	GeneratedCodeGate* innerGate;
	const void* innerCode;
	uint32_t innerResult;

	// Called from generated code: runs other generated code through a second
	// gate, whose exception must stop at that gate.
	uint32_t KV_FASTCALL RunInner(uint32_t, uint32_t)
	{
		return CallGuarded([]() -> uint32_t {
			try
			{
				innerGate->Run(innerCode);
			}
			catch (const std::range_error&)
			{
				innerResult = 1;
			}
			return 41;
		});
	}
} // namespace

// A second gate, or the same gate entered again inside itself: each Run
// leaves through its own exit.
TEST(GeneratedCodeGate, NestedGatesKeepTheirOwnExits)
{
	for (bool sameGate : {false, true})
	{
		SCOPED_TRACE(sameGate ? "the same gate" : "two gates");
		CodeArea area;
		ASSERT_NE(area.base(), nullptr);
		GeneratedCodeGate outer, other;
		GeneratedCodeGate& inner = sameGate ? outer : other;
		static uint32_t input, output, unused;
		innerGate = &inner;
		innerCode = EmitCaller(inner, reinterpret_cast<const void*>(&ThrowStd), &input, &unused);
		const void* code = EmitCaller(outer, reinterpret_cast<const void*>(&RunInner), &input, &output);
		innerResult = 0;
		outer.Run(code);
		EXPECT_EQ(innerResult, 1u);
		EXPECT_EQ(output, 41u);
		EXPECT_EQ(GeneratedCodeGate::Current(), nullptr);
	}
}

TEST(GeneratedCodeGate, GuardOutsideGeneratedCodeRethrows)
{
	EXPECT_THROW(CallGuarded([]() -> int { throw std::range_error("x"); }), std::range_error);
	EXPECT_EQ(CallGuarded([] { return 3; }), 3);
}

TEST(DispatcherPage, WrittenThenMadeReadExecute)
{
	DispatcherPage page;
	ASSERT_TRUE(page.IsOk());
	EXPECT_EQ(KvTest::ProtectionAt(page.GetPtr()).substr(0, 3), "rw-");
	for (size_t i = 0; i < DispatcherPage::Size; i += 511)
		EXPECT_EQ(page.GetPtr()[i], 0xCC);
	page.GetPtr()[0] = 0xB8; // mov eax, 42; ret
	page.GetPtr()[1] = 42;
	page.GetPtr()[2] = page.GetPtr()[3] = page.GetPtr()[4] = 0;
	page.GetPtr()[5] = 0xC3;
	ASSERT_TRUE(page.Seal());
	EXPECT_EQ(KvTest::ProtectionAt(page.GetPtr()).substr(0, 3), "r-x");
	EXPECT_EQ(reinterpret_cast<int (*)()>(page.GetPtr())(), 42);
	ASSERT_TRUE(page.Unseal());
	EXPECT_EQ(KvTest::ProtectionAt(page.GetPtr()).substr(0, 3), "rw-");
	EXPECT_EQ(page.GetPtr()[0], 0xCC);
}

// A page whose mapping is gone: the host refuses both changes. Each is
// reported, neither is taken for done, and Unseal does not fill the page
// it could not make writable.
TEST(DispatcherPage, AProtectionTheHostRefusesIsReportedAndNotTakenForDone)
{
	DispatcherPage page;
	ASSERT_TRUE(page.IsOk());
	uint8_t* const base = page.GetPtr();
	KvTest::ConsoleCapture capture;
	ASSERT_EQ(munmap(base, DispatcherPage::Size), 0);
	const bool sealed = page.Seal();
	const bool sealedAfter = page.IsSealed();
	const bool unsealed = page.Unseal();
	// Mapped again at once, for the page's own release; nothing else runs here
	// that could have taken the hole.
	void* back = mmap(base, DispatcherPage::Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
	ASSERT_EQ(back, static_cast<void*>(base));

	EXPECT_FALSE(sealed);
	EXPECT_FALSE(sealedAfter);
	EXPECT_FALSE(unsealed);
	const auto lines = capture.lines();
	ASSERT_EQ(lines.size(), 2u) << capture.text();
	for (const auto& line : lines)
	{
		EXPECT_TRUE(line.text.Contains(L"VirtualProtect failed")) << line.text;
		EXPECT_TRUE(line.text.Contains(HostRefusal)) << line.text;
		EXPECT_EQ(line.color, ConsoleColor::BoldRed);
	}
}

// A gate whose page the host will not make executable is not built: it would
// fault on the first Run().
TEST(GeneratedCodeGate, APageTheHostWillNotMakeExecutableFailsTheConstruction)
{
	KvTest::ConsoleCapture capture;
	KvTest::refusedExecProtections = 1;
	EXPECT_THROW(GeneratedCodeGate gate, Exception::OutOfMemory);
	EXPECT_EQ(KvTest::refusedExecProtections, 0) << "the seal asked the host";
	KvTest::refusedExecProtections = 0;
	EXPECT_TRUE(capture.saw(L"VirtualProtect failed")) << capture.text();
	EXPECT_TRUE(capture.saw(HostRefusal)) << capture.text();

	// With the host willing again a gate is built and runs code.
	CodeArea area;
	ASSERT_NE(area.base(), nullptr);
	GeneratedCodeGate gate;
	uint8_t* const code = area.base();
	xWritePtr = code;
	xWrite8(0xB8); // mov eax, 7
	xWrite32(7);
	EmitJmp(gate.ExitAddress());
	EXPECT_EQ(gate.Run(code), 7u);
}
