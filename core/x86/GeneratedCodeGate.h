#pragma once

// Entering and leaving generated code.
//
// Run() enters through a small stub that saves the callee-saved registers and
// the stack pointer, aligns the stack to 16 bytes and jumps to the code; the
// code keeps that alignment, so every call out starts aligned, and leaves by
// jumping to the exit stub, which restores the stack pointer and registers
// and returns to Run().
//
// No C++ exception may unwind through a generated frame (there is no unwind
// information for it). Routines called from generated code (declared
// KV_FASTCALL) wrap their body in CallGuarded: an exception is caught there,
// stored, and the routine leaves straight through the exit stub; Run() then
// rethrows it to its caller. Keep no object with a destructor alive in the
// routine around the CallGuarded call: that frame is left without unwinding.

#include <cstdint>
#include <cxxabi.h>
#include <exception>
#include <utility>

#include "x86/DispatcherPage.h"

class GeneratedCodeGate
{
public:
	// Emits the two stubs; throws Exception::OutOfMemory when no page can be had
	// or the host refuses to make it executable (reported on the console).
	GeneratedCodeGate();

	GeneratedCodeGate(const GeneratedCodeGate&) = delete;
	GeneratedCodeGate& operator=(const GeneratedCodeGate&) = delete;

	// Runs generated code until it jumps to ExitAddress(); returns EAX as the
	// code left it. An exception stored on the way is rethrown here.
	uint32_t Run(const void* code);

	// Where generated code jumps to leave.
	const uint8_t* ExitAddress() const { return m_exit; }

	// Stores the exception and leaves through the exit stub of the innermost
	// Run() of this thread.
	[[noreturn]] void LeaveWithException(std::exception_ptr error);

	// The innermost gate this thread runs code through; null outside.
	static GeneratedCodeGate* Current();

private:
	DispatcherPage m_page;
	uint8_t* m_enter = nullptr;
	uint8_t* m_exit = nullptr;
	uint32_t m_savedEsp = 0;
	std::exception_ptr m_pending;
};

// Runs f; when it throws, the exception travels to the Run() of the
// current gate instead of unwinding through generated code.
template <typename F>
auto CallGuarded(F&& f) -> decltype(f())
{
	std::exception_ptr caught;
	try
	{
		return std::forward<F>(f)();
	}
	catch (abi::__forced_unwind&)
	{
		// Thread cancellation cannot be stored; threads that run generated
		// code end through a stop flag instead.
		throw;
	}
	catch (...)
	{
		caught = std::current_exception();
	}
	// Outside the handler, so the runtime has finished with the exception.
	GeneratedCodeGate* gate = GeneratedCodeGate::Current();
	if (!gate)
		std::rethrow_exception(caught); // not called from generated code
	gate->LeaveWithException(std::move(caught));
}
