#pragma once

// One page of fixed generated routines (dispatchers, stubs): written while
// read + write, then made read + execute for good. Filled with INT3 (CC) so
// a jump into an unused part traps.

#include <cstddef>
#include <cstdint>

class DispatcherPage
{
public:
	static const size_t Size = 4096;

	DispatcherPage();
	~DispatcherPage();

	DispatcherPage(const DispatcherPage&) = delete;
	DispatcherPage& operator=(const DispatcherPage&) = delete;

	bool IsOk() const { return m_base != nullptr; }
	uint8_t* GetPtr() const { return m_base; }
	bool IsSealed() const { return m_sealed; }

	// Makes the page writable again (filled with CC) for a new set of routines.
	bool Unseal();
	// Makes the page read + execute. A refused change is reported on the
	// console and returns false.
	bool Seal();

private:
	uint8_t* m_base = nullptr;
	bool m_sealed = false;
};
