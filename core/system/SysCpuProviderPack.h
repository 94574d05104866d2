#pragma once

// The CPU provider pack: the recompilers' reservations and the vector-unit
// CPU providers, with the failure of each recompiler that could not reserve
// its memory, and the selection of the implementation every processor runs
// (a recompiler or its interpreter) from the recompiler settings.
//
// The recompilers a build carries are listed once, in CpuRecompilerRegistry.cpp;
// a slot left empty reports "not available" and its interpreter serves.

#include "settings/Config.h"

#include "Utilities/Exceptions.h"
#include "Utilities/ScopedPtr.h"

#include <cstddef>

struct R5900CpuTable;
struct R3000CpuTable;
class BaseVuCpuProvider;

// The recompilers of this build; a null slot is one not built (yet).
struct CpuRecompilerRegistry
{
	typedef BaseVuCpuProvider* (*VuProviderFactory)();

	R5900CpuTable* eeRecompiler = nullptr;
	R3000CpuTable* iopRecompiler = nullptr;
	VuProviderFactory superVu0 = nullptr;
	VuProviderFactory superVu1 = nullptr;
	VuProviderFactory zavedEr0 = nullptr;
	VuProviderFactory zavedEr1 = nullptr;
	// Whether the pack reserves the VIF unpack recompilers.
	bool vifUnpackRecompilers = true;
};

// The build's recompilers.
const CpuRecompilerRegistry& GetCpuRecompilerRegistry();

// One vector-unit provider: the provider, or the failure that left it out.
class CpuProviderEntry
{
public:
	CpuProviderEntry() = default;
	virtual ~CpuProviderEntry();

	// Creates the provider and reserves it; a failure is logged and kept.
	void Create(BaseVuCpuProvider* (*factory)(), const wxChar* name);
	// Shuts the provider down and deletes it.
	void Release();

	bool IsAvailable() const { return !provider.IsEmpty(); }
	BaseVuCpuProvider* Get() const { return provider.GetPtr(); }
	const Exception::BaseException* GetFailure() const { return failure.GetPtr(); }

private:
	ScopedPtr<BaseVuCpuProvider> provider;
	ScopedPtr<Exception::BaseException> failure;

	CpuProviderEntry(const CpuProviderEntry&) = delete;
	CpuProviderEntry& operator=(const CpuProviderEntry&) = delete;
};

// The six vector-unit providers, in their order.
class CpuProviderSet
{
public:
	explicit CpuProviderSet(const CpuRecompilerRegistry& registry);
	virtual ~CpuProviderSet();

	CpuProviderEntry superVu0;
	CpuProviderEntry superVu1;
	CpuProviderEntry zavedEr0;
	CpuProviderEntry zavedEr1;
	CpuProviderEntry interpVu0;
	CpuProviderEntry interpVu1;

private:
	// Entries are destroyed from last to first; each shuts its provider down first.
	void DestroyEntries();
};

class SysCpuProviderPack
{
public:
	// Reserves everything; a recompiler or provider that fails to reserve is
	// recorded, never thrown. The first pack made is the program's
	// (GetCpuProviders) until it is destroyed.
	explicit SysCpuProviderPack(const CpuRecompilerRegistry& registry = GetCpuRecompilerRegistry());
	virtual ~SysCpuProviderPack();

	// Whether an enabled choice of the settings is unavailable.
	bool HasFailures(const RecompilerSettings& options) const;
	bool HasFailures() const;
	// Points eeCpu, iopCpu and the VU provider pointers at the chosen implementations.
	void ApplyConfig(const RecompilerSettings& options) const;
	void ApplyConfig() const;

	bool IsRecAvailable_EE() const { return !m_RecExceptionEE; }
	bool IsRecAvailable_IOP() const { return !m_RecExceptionIOP; }
	bool IsRecAvailable_ZavedEr0() const { return m_providers->zavedEr0.IsAvailable(); }
	bool IsRecAvailable_ZavedEr1() const { return m_providers->zavedEr1.IsAvailable(); }
	bool IsRecAvailable_SuperVU0() const { return m_providers->superVu0.IsAvailable(); }
	bool IsRecAvailable_SuperVU1() const { return m_providers->superVu1.IsAvailable(); }

	const Exception::BaseException* GetException_EE() const { return m_RecExceptionEE.GetPtr(); }
	const Exception::BaseException* GetException_IOP() const { return m_RecExceptionIOP.GetPtr(); }
	const Exception::BaseException* GetException_ZavedEr0() const { return m_providers->zavedEr0.GetFailure(); }
	const Exception::BaseException* GetException_ZavedEr1() const { return m_providers->zavedEr1.GetFailure(); }
	const Exception::BaseException* GetException_SuperVU0() const { return m_providers->superVu0.GetFailure(); }
	const Exception::BaseException* GetException_SuperVU1() const { return m_providers->superVu1.GetFailure(); }

	const CpuProviderSet& Providers() const { return *m_providers; }
	const CpuRecompilerRegistry& Registry() const { return m_registry; }

	// Shuts the EE and IOP recompilers down and releases the unpack recompilers;
	// a failure is logged, never thrown.
	void CleanupMess();

private:
	void ReserveEeRecompiler();
	void ReserveIopRecompiler();
	void ReserveVifUnpackRecompilers();

	const CpuRecompilerRegistry m_registry;
	ScopedPtr<Exception::BaseException> m_RecExceptionEE;
	ScopedPtr<Exception::BaseException> m_RecExceptionIOP;
	ScopedPtr<CpuProviderSet> m_providers;

	SysCpuProviderPack(const SysCpuProviderPack&) = delete;
	SysCpuProviderPack& operator=(const SysCpuProviderPack&) = delete;
};

// The program's pack, null while there is none.
SysCpuProviderPack* GetCpuProviders();

// Whether the EE recompiler reserved its memory; false without a pack.
bool IsEeRecompilerAvailable();

// Throws away the translated code of every recompiler after selecting the
// implementations anew. Runs on the core thread or while it is parked.
void ClearAllExecutionCaches();

// The response to low host memory: every recompiler in use gives up a
// third of its code cache and starts afresh. Installed as OutOfMemoryHandler.
void RecompilerOutOfMemory(size_t failedBytes);
