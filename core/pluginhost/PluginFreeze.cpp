// Saving and restoring the plug-ins' own state. The bytes are the plug-in's;
// the host only sizes the block, hands it over and checks the answer.

#include "pluginhost/Plugins.h"

#include "gs/MTGS.h"
#include "pluginhost/PluginExceptions.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"
#include "Utilities/ScopedAlloc.h"
#include "Utilities/StreamHelpers.h"

static const wxChar* const NoPluginDataWarning =
	L"Warning: No data for this plugin was found. Plugin status may be unpredictable.";

bool SysCorePlugins::DoFreeze(int id, int mode, FreezeData* data)
{
	MtgsThread& mtgs = GetMtgs();
	if (id != PluginId_GS || mtgs.IsSelf())
	{
		ScopedLock lock(m_mtx_PluginStatus);
		PluginInstance* plugin = Loaded(id);
		return plugin == nullptr || plugin->CommonApi.freeze(mode, data) != -1;
	}

	// Not loaded: nothing to freeze, and nothing the GS thread could open.
	if (!IsLoaded(PluginId_GS))
		return true;

	// The GS plug-in is only ever frozen on the GS thread.
	SysCorePlugins* host = GetCorePlugins();
	(host ? host : this)->OpenPlugin(PluginId_GS);
	return mtgs.FreezeGsPlugin(mode, data);
}

bool SysCorePlugins::QueryFreezeSize(int id, int32_t& size)
{
	FreezeData fd = {0, nullptr};
	// A negative size is no size at all.
	const bool ok = DoFreeze(id, FreezeMode_Size, &fd) && fd.size >= 0;
	size = ok ? fd.size : 0;
	return ok;
}

int32_t SysCorePlugins::GetFreezeSize(int id)
{
	int32_t size;
	QueryFreezeSize(id, size);
	return size;
}

void SysCorePlugins::SaveIntoBlock(int id, uint8_t* block, int32_t size)
{
	FreezeData fd = {size, block};
	// Claiming more than the block held means the plug-in wrote past it, or
	// that its state is not all there.
	if (!DoFreeze(id, FreezeMode_Save, &fd) || fd.size > size)
		throw Exception::FreezePluginFailure(id);
}

void SysCorePlugins::FreezeToBuffer(int id, void* dest, size_t destSize)
{
	int32_t size;
	if (!QueryFreezeSize(id, size) || size == 0)
		return;

	Console.Indent().WriteLn(L"Saving %s", GetPluginShortName(id).wc_str());
	// The state grew since the caller sized its buffer.
	if (size_t(size) > destSize)
		throw Exception::FreezePluginFailure(id);
	SaveIntoBlock(id, static_cast<uint8_t*>(dest), size);
}

void SysCorePlugins::FreezeToState(int id, OutputStreamWriter& output)
{
	int32_t size;
	if (!QueryFreezeSize(id, size) || size == 0)
		return;

	Console.Indent().WriteLn(L"Saving %s", GetPluginShortName(id).wc_str());
	ScopedAlloc<uint8_t> buffer(size);
	SaveIntoBlock(id, buffer.GetPtr(), size);
	output.Write(buffer.GetPtr(), size);
}

void SysCorePlugins::ThawFromState(int id, InputStreamReader& input)
{
	int32_t size;
	const bool sized = QueryFreezeSize(id, size);

	Console.Indent().WriteLn(L"Loading %s", GetPluginShortName(id).wc_str());
	// Without its size the plug-in would get a block that does not match
	// what it expects to read.
	if (!sized)
	{
		Console.Indent().Warning(L"Warning: The %s plugin did not report the size of its state; its state was not loaded.",
			GetPluginShortName(id).wc_str());
		return;
	}

	wxStreamBase* stream = input.GetWxStream();
	if (stream != nullptr && stream->IsOk() && input.Length() != 0)
	{
		ScopedAlloc<uint8_t> buffer(size);
		if (size != 0)
			input.Read(buffer.GetPtr(), size);
		FreezeData fd = {size, buffer.GetPtr()};
		if (!DoFreeze(id, FreezeMode_Load, &fd))
			throw Exception::ThawPluginFailure(id);
	}
	else if (size != 0)
		Console.Indent().Warning(NoPluginDataWarning);
}

void SysCorePlugins::Freeze(int id, SaveStateBase& state)
{
	const int32_t ownSize = GetFreezeSize(id);
	int32_t size = ownSize;
	state.Freeze(size);

	Console.Indent().WriteLn(L"%s %s", state.IsSaving() ? L"Saving" : L"Loading", GetPluginShortName(id).wc_str());

	if (state.IsLoading() && size == 0)
	{
		if (ownSize != 0)
			Console.Indent().Warning(NoPluginDataWarning);
		return;
	}
	if (size == 0)
		return;

	// The reader refuses a block that runs past the end of the state.
	state.ReserveBlock(size);
	uint8_t* block = state.GetBlockPtr();
	if (state.IsSaving())
		SaveIntoBlock(id, block, size);
	else
	{
		FreezeData fd = {size, block};
		if (!DoFreeze(id, FreezeMode_Load, &fd))
			throw Exception::ThawPluginFailure(id);
	}
	// The size word says how far the block goes, whatever the plug-in
	// reports back.
	state.CommitBlock(size);
}
