/*
 * Reserves the CPU recompilers and VU providers, chooses which of them run, and releases them
 * again. Building a pack records runtime errors from a CPU reservation instead of passing them on,
 * so a pack with some recompilers missing still serves. ApplyConfig points the globals eeCpu,
 * iopCpu, vu0Provider and vu1Provider at what the settings enable and the pack has, with the
 * interpreters as the fallback. ClearAllExecutionCaches repeats that choice before it resets
 * anything, which is how changed settings reach the globals. On destruction, globals that still
 * name something of the pack go back to interpreters that do not belong to it.
 */
#include "system/SysCpuProviderPack.h"

#include "ee/R5900.h"
#include "iop/R3000A.h"
#include "vif/newVif.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include <stdexcept>

namespace
{
	const ConsoleColor ReserveColor = ConsoleColor::BoldBlue;

	SysCpuProviderPack* s_cpuProviders = nullptr;

	BaseVuCpuProvider* CreateVu0Interpreter()
	{
		return new VU0Interpreter;
	}

	BaseVuCpuProvider* CreateVu1Interpreter()
	{
		return new VU1Interpreter;
	}

	Exception::RuntimeError NotAvailable(const wxChar* name)
	{
		Exception::RuntimeError failure;
		failure.SetBothMessages(wxString::Format(L"%s is not available in this build.", name).wc_str());
		return failure;
	}

	// The provider pointers go back to the built-in interpreters before a
	// provider they may name is destroyed.
	void ForgetProvider(BaseVuCpuProvider* provider)
	{
		if (provider == nullptr)
			return;
		if (vu0Provider == provider)
			vu0Provider = &vuBuiltInInterpreter(0);
		if (vu1Provider == provider)
			vu1Provider = &vuBuiltInInterpreter(1);
	}

	// The failure record of a recompiler table's Reserve.
	template <typename Table>
	void ReserveRecompilerTable(Table* table, const wxChar* name, const wxChar* failureLine,
		ScopedPtr<Exception::BaseException>& failure)
	{
		// A recompiler the registry does not offer is recorded like a failed reservation, but
		// without a console line.
		if (table == nullptr)
		{
			failure = NotAvailable(name).Clone();
			return;
		}
		try
		{
			table->Reserve();
		}
		catch (const Exception::RuntimeError& ex)
		{
			// The caught exception ends with this handler, so the record keeps a clone.
			failure = ex.Clone();
			Console.Error(wxString(failureLine) + ex.FormatDiagnosticMessage());
			// The table's Shutdown must cope with a reservation that stopped part-way, since
			// Reserve has just thrown.
			table->Shutdown();
		}
	}

	void WriteCleanupFailure(const wxString& kind, const wxString& details)
	{
		Console.Error(wxString::Format(L"Unhandled %s in %s (ignored!):", kind, L"SysCpuProviderPack::CleanupMess"));
		Console.Error(details);
	}
} // namespace

// --------------------------------------------------------------------------------------
//  CpuProviderEntry and CpuProviderSet
// --------------------------------------------------------------------------------------
CpuProviderEntry::~CpuProviderEntry()
{
	Release();
}

void CpuProviderEntry::Release()
{
	// Release can run twice on one entry, from the set's DestroyEntries and then from the entry's
	// own destructor. The second call stops here because the provider was deleted and the pointer
	// cleared.
	if (!provider)
		return;
	ForgetProvider(provider.GetPtr());
	// Destructors come through here, so a BaseException from Shutdown is logged and the provider
	// is deleted all the same.
	try
	{
		provider->Shutdown();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", L"CpuProviderEntry::Release");
		Console.Error(ex.FormatDiagnosticMessage());
	}
	provider.Delete();
}

void CpuProviderEntry::Create(BaseVuCpuProvider* (*factory)(), const wxChar* name)
{
	if (factory == nullptr)
	{
		failure = NotAvailable(name).Clone();
		return;
	}
	try
	{
		// Stored before Reserve is called, so that the handlers below can delete a provider whose
		// reservation threw.
		provider = factory();
		provider->Reserve();
	}
	catch (const Exception::RuntimeError& ex)
	{
		Console.Error(L"CPU provider error:\n\t" + ex.FormatDiagnosticMessage());
		provider.Delete();
		failure = ex.Clone();
	}
	catch (const std::runtime_error& ex)
	{
		const wxString details = wxString::FromUTF8(ex.what());
		Console.Error(L"CPU provider error (STL Exception)\n\tDetails:" + details);
		provider.Delete();
		// Wrapped in the program's own exception type, so that the record has one form whichever
		// kind was thrown.
		failure = Exception::RuntimeError(ex).Clone();
	}
}

CpuProviderSet::CpuProviderSet(const CpuRecompilerRegistry& registry)
{
	try
	{
		superVu0.Create(registry.superVu0, L"SuperVU0 recompiler");
		superVu1.Create(registry.superVu1, L"SuperVU1 recompiler");
		zavedEr0.Create(registry.zavedEr0, L"zavedER0 recompiler");
		zavedEr1.Create(registry.zavedEr1, L"zavedER1 recompiler");
		interpVu0.Create(CreateVu0Interpreter, L"VU0 interpreter");
		interpVu1.Create(CreateVu1Interpreter, L"VU1 interpreter");
	}
	catch (...)
	{
		// Create handles runtime errors itself, so only other exceptions arrive here. The set's
		// destructor does not run when its constructor throws, hence the explicit release; entries
		// not yet filled are skipped.
		DestroyEntries();
		throw;
	}
}

CpuProviderSet::~CpuProviderSet()
{
	DestroyEntries();
}

void CpuProviderSet::DestroyEntries()
{
	// Spelled out so that the release runs in the reverse of the constructor's order, however the
	// members are declared.
	CpuProviderEntry* const lastToFirst[] = {&interpVu1, &interpVu0, &zavedEr1, &zavedEr0, &superVu1, &superVu0};
	for (CpuProviderEntry* entry : lastToFirst)
		entry->Release();
}

// --------------------------------------------------------------------------------------
//  SysCpuProviderPack
// --------------------------------------------------------------------------------------
SysCpuProviderPack::SysCpuProviderPack(const CpuRecompilerRegistry& registry)
	: m_registry(registry)
{
	Console.WriteLn(ReserveColor, L"Reserving memory for recompilers...");
	ConsoleIndentScope indent;

	m_providers = new CpuProviderSet(m_registry);
	ReserveEeRecompiler();
	ReserveIopRecompiler();
	ReserveVifUnpackRecompilers();

	// The first pack becomes the one GetCpuProviders returns; another built while it lives works
	// on its own but is not published.
	if (s_cpuProviders == nullptr)
		s_cpuProviders = this;
}

SysCpuProviderPack::~SysCpuProviderPack()
{
	// Destroying an unpublished pack must leave the published one in place.
	if (s_cpuProviders == this)
		s_cpuProviders = nullptr;
	CleanupMess();
	// The pack does not own the recompiler tables, but CleanupMess has just shut them down, so a
	// global still naming one moves to the interpreter. The VU globals need no such step here:
	// deleting the provider set resets them through ForgetProvider.
	if (m_registry.eeRecompiler && eeCpu == m_registry.eeRecompiler)
		eeCpu = &eeInterpreterCpu;
	if (m_registry.iopRecompiler && iopCpu == m_registry.iopRecompiler)
		iopCpu = &iopInterpreterCpu;
	m_providers.Delete();
	m_RecExceptionIOP.Delete();
	m_RecExceptionEE.Delete();
}

void SysCpuProviderPack::ReserveEeRecompiler()
{
	ReserveRecompilerTable(m_registry.eeRecompiler, L"The EE recompiler", L"EE Recompiler Reservation Failed:\n",
		m_RecExceptionEE);
}

void SysCpuProviderPack::ReserveIopRecompiler()
{
	ReserveRecompilerTable(m_registry.iopRecompiler, L"The IOP recompiler", L"IOP Recompiler Reservation Failed:\n",
		m_RecExceptionIOP);
}

void SysCpuProviderPack::ReserveVifUnpackRecompilers()
{
	// Failures in this method are only logged. They leave no record, and HasFailures does not
	// report them.
	if (!m_registry.vifUnpackRecompilers)
		return;
	for (unsigned vif = 0; vif < 2; ++vif)
	{
		// A unit without its code cache unpacks through the interpreted loops.
		try
		{
			nVifDynarecReserve(vif);
		}
		catch (const Exception::RuntimeError& ex)
		{
			Console.Error(wxString::Format(L"VIF%u Unpack Recompiler Reservation Failed:\n", vif) +
				ex.FormatDiagnosticMessage());
		}
	}
}

void SysCpuProviderPack::CleanupMess()
{
	// This runs from the destructor, where an escaping exception would terminate the program, so
	// both exception families are caught and logged.
	try
	{
		if (m_registry.iopRecompiler)
			m_registry.iopRecompiler->Shutdown();
		if (m_registry.eeRecompiler)
			m_registry.eeRecompiler->Shutdown();
		if (m_registry.vifUnpackRecompilers)
		{
			nVifDynarecRelease(0);
			nVifDynarecRelease(1);
		}
	}
	catch (const Exception::BaseException& ex)
	{
		WriteCleanupFailure(L"BaseException", ex.FormatDiagnosticMessage());
	}
	catch (const std::exception& ex)
	{
		WriteCleanupFailure(L"std::exception", wxString::FromUTF8(ex.what()));
	}
}

// Counts only what the settings would really use. With EnableVU0 and UseZavedER0 set, a missing
// zavedEr0 is a failure while a missing superVu0 is not; with EnableVU0 off, neither matters.
bool SysCpuProviderPack::HasFailures(const RecompilerSettings& options) const
{
	if (options.EnableEE && !IsRecAvailable_EE())
		return true;
	if (options.EnableIOP && !IsRecAvailable_IOP())
		return true;
	if (options.EnableVU0 && !(options.UseZavedER0 ? IsRecAvailable_ZavedEr0() : IsRecAvailable_SuperVU0()))
		return true;
	if (options.EnableVU1 && !(options.UseZavedER1 ? IsRecAvailable_ZavedEr1() : IsRecAvailable_SuperVU1()))
		return true;
	return false;
}

bool SysCpuProviderPack::HasFailures() const
{
	return HasFailures(EmuConfig.Cpu.Recompiler);
}

void SysCpuProviderPack::ApplyConfig(const RecompilerSettings& options) const
{
	eeCpu = (options.EnableEE && IsRecAvailable_EE()) ? m_registry.eeRecompiler : &eeInterpreterCpu;
	iopCpu = (options.EnableIOP && IsRecAvailable_IOP()) ? m_registry.iopRecompiler : &iopInterpreterCpu;

	// An enabled recompiler without its provider is never installed: its interpreter serves.
	auto choose = [](bool enabled, bool useZavedEr, const CpuProviderEntry& zavedEr, const CpuProviderEntry& superVu,
					  const CpuProviderEntry& interpreter) {
		const CpuProviderEntry& chosen = !enabled ? interpreter : useZavedEr ? zavedEr
																			 : superVu;
		// The fallback does not try the other recompiler: with zavedER chosen but unavailable, the
		// result is the interpreter even if superVu is there.
		return chosen.IsAvailable() ? chosen.Get() : interpreter.Get();
	};
	const CpuProviderSet& set = *m_providers;
	vu0Provider = choose(options.EnableVU0, options.UseZavedER0, set.zavedEr0, set.superVu0, set.interpVu0);
	vu1Provider = choose(options.EnableVU1, options.UseZavedER1, set.zavedEr1, set.superVu1, set.interpVu1);
}

void SysCpuProviderPack::ApplyConfig() const
{
	ApplyConfig(EmuConfig.Cpu.Recompiler);
}

SysCpuProviderPack* GetCpuProviders()
{
	return s_cpuProviders;
}

bool IsEeRecompilerAvailable()
{
	return s_cpuProviders != nullptr && s_cpuProviders->IsRecAvailable_EE();
}

// --------------------------------------------------------------------------------------
//  Caches
// --------------------------------------------------------------------------------------
void ClearAllExecutionCaches()
{
	// The configuration is applied first so that the resets below reach the newly chosen
	// providers, not the ones they replace. Without a pack the globals stay as they are, and they
	// must not be null, since they are used unchecked.
	SysCpuProviderPack* const pack = GetCpuProviders();
	if (pack)
		pack->ApplyConfig();

	eeCpu->Reset();
	iopCpu->Reset();

	// Recompiled COP2 macro code uses zavedER0's program cache, whichever VU0 provider runs.
	if (pack && EmuConfig.Cpu.Recompiler.EnableEE && pack->IsRecAvailable_EE() && pack->IsRecAvailable_ZavedEr0())
		pack->Providers().zavedEr0.Get()->Reset();

	vu0Provider->Reset();
	vu1Provider->Reset();

	// Both VIF units are reset whether or not the registry asked for their recompilers.
	nVifDynarecReset(0);
	nVifDynarecReset(1);
}

// Cuts the cache reserve of each current provider to two thirds and resets it, so repeated calls
// keep shrinking it: 90 becomes 60, then 40. The size passed in is ignored. Unlike
// ClearAllExecutionCaches, this accepts null globals and does not choose providers again.
void RecompilerOutOfMemory(size_t)
{
	if (eeCpu)
	{
		eeCpu->SetCacheReserve(eeCpu->GetCacheReserve() * 2 / 3);
		eeCpu->Reset();
	}
	for (BaseVuCpuProvider* vu : {vu0Provider, vu1Provider})
	{
		if (vu)
		{
			vu->SetCacheReserve(vu->GetCacheReserve() * 2 / 3);
			vu->Reset();
		}
	}
	if (iopCpu)
	{
		iopCpu->SetCacheReserve(iopCpu->GetCacheReserve() * 2 / 3);
		iopCpu->Reset();
	}
}
