/*
 * Builds two stubs in one page and moves control, and exceptions, between C++ and generated code.
 * Run() enters through m_enter and comes back when the code jumps to m_exit, which restores the
 * stack from m_savedEsp. LeaveWithException() stores its error in m_pending and takes the same
 * exit, and Run() rethrows it once back on an ordinary stack.
 */
#include "x86/GeneratedCodeGate.h"

#include "Utilities/Exceptions.h"
#include "x86emitter/x86emitter.h"

namespace
{
	thread_local GeneratedCodeGate* currentGate = nullptr;

	uint32_t AddressOf(const void* p)
	{
		return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
	}

	class CurrentGateScope
	{
	public:
		explicit CurrentGateScope(GeneratedCodeGate* gate)
			: m_previous(currentGate)
		{
			currentGate = gate;
		}
		~CurrentGateScope() { currentGate = m_previous; }

	private:
		GeneratedCodeGate* m_previous;
	};
} // namespace

GeneratedCodeGate::GeneratedCodeGate()
{
	if (!m_page.IsOk())
		throw Exception::OutOfMemory(L"generated-code gate");

	uint8_t* const saved = xWritePtr;
	xWritePtr = m_page.GetPtr();
	const uint32_t slot = AddressOf(&m_savedEsp);

	// uint32_t enter(const void* code)
	m_enter = xWritePtr;
	// The argument is read before the pushes move ESP away from it.
	xMovRegInd(EAX, xMem32(ESP + 4));
	for (int reg : {5, 3, 6, 7}) // push ebp, ebx, esi, edi
		xWrite8(static_cast<uint8_t>(0x50 + reg));
	xWrite8(0xFF); // push dword [slot]: the stack pointer of an outer entry
	xWriteModRmDisp32(6, slot);
	xMovIndReg(xMem32(static_cast<int32_t>(slot)), ESP);
	// The unaligned ESP is already in the slot, so rounding down here loses nothing.
	xAND.RegImm(ESP, -16);
	xJmpReg(EAX);

	m_exit = xWritePtr = m_page.GetPtr() + 64;
	xMovRegInd(ESP, xMem32(static_cast<int32_t>(slot)));
	xWrite8(0x8F); // pop dword [slot]
	xWriteModRmDisp32(0, slot);
	for (int reg : {7, 6, 3, 5})
		xWrite8(static_cast<uint8_t>(0x58 + reg));
	xWrite8(0xC3);

	xWritePtr = saved;
	// A page the host would not make executable would fault on the first Run().
	if (!m_page.Seal())
		throw Exception::OutOfMemory(L"generated-code gate")
			.SetDiagnosticMessage(L"The generated-code gate's page could not be made executable.");
}

uint32_t GeneratedCodeGate::Run(const void* code)
{
	uint32_t result;
	{
		// Ends before the rethrow, so the caller's handlers see the outer gate again.
		CurrentGateScope scope(this);
		result = reinterpret_cast<uint32_t (*)(const void*)>(m_enter)(code);
	}
	if (m_pending)
	{
		std::exception_ptr error = std::move(m_pending);
		// Cleared before the throw so that a later Run() does not raise it again.
		m_pending = nullptr;
		std::rethrow_exception(error);
	}
	return result;
}

void GeneratedCodeGate::LeaveWithException(std::exception_ptr error)
{
	m_pending = std::move(error);
	reinterpret_cast<void (*)()>(m_exit)();
	__builtin_unreachable();
}

GeneratedCodeGate* GeneratedCodeGate::Current()
{
	return currentGate;
}
