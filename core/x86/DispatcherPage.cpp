/*
 * Owns one host page for generated routines: write through GetPtr() while it is unsealed, then
 * Seal() it before running them.
 */
#include "x86/DispatcherPage.h"

#include "Utilities/VirtualMemory.h"

#include <cstring>

DispatcherPage::DispatcherPage()
{
	void* page = MmapReserve(nullptr, Size);
	if (page && !MmapCommit(page, Size, PageAccess_ReadWrite()))
	{
		// Giving the reservation back leaves a null m_base as the one sign of failure.
		MmapRelease(page);
		page = nullptr;
	}
	m_base = static_cast<uint8_t*>(page);
	if (m_base)
		std::memset(m_base, 0xCC, Size);
}

DispatcherPage::~DispatcherPage()
{
	MmapRelease(m_base);
}

bool DispatcherPage::Unseal()
{
	if (!m_base || !HostMemProtect(m_base, Size, PageAccess_ReadWrite()))
		return false;
	m_sealed = false;
	// The refill must follow the protection change, since a sealed page is not writable.
	std::memset(m_base, 0xCC, Size);
	return true;
}

bool DispatcherPage::Seal()
{
	// HostMemProtect writes the error line when the host refuses.
	if (!m_base || !HostMemProtect(m_base, Size, PageAccess_ReadOnly().Execute()))
		return false;
	m_sealed = true;
	return true;
}
