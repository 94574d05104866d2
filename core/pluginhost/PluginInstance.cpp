/*
 * Turns one library file into a working plug-in, or throws. The constructor checks its arguments,
 * loads the file, looks up the identification exports and then runs three binding passes driven by
 * the tables in PluginTables.cpp. Common functions go into this instance's CommonApi, while the
 * type's own functions go into program-wide pointers, so a second instance of the same type
 * redirects those pointers. The plug-in's self-test runs last, through a slot that the first pass
 * filled.
 */
#include "pluginhost/PluginInstance.h"

#include "pluginhost/PluginExceptions.h"
#include "pluginhost/ScopedNoLog.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <wx/filename.h>

const char* const KolvoEmuName = "Kolvo";
const uint32_t KolvoEmuVersion = 0x00090700;

PluginInstance::PluginInstance(int id, const wxString& path)
	: Id(id)
	, Path(path)
{
	// The id must be checked first, because Info() and the binding passes use it as an unchecked
	// table index.
	if (id < 0 || id >= PluginId_Count)
		throw Exception::PluginInitError(id).SetDiagnosticMessage(FormatText(L"Invalid plugin id %d", id));

	if (path.IsEmpty())
		throw Exception::PluginInitError(id).SetDiagnosticMessage(L"Empty plugin filename");

	// Checked apart from loading, so that a missing file and a file that is no library give
	// different messages.
	if (!wxFileName::FileExists(path))
		throw Exception::PluginLoadError(id)
			.SetStreamName(path)
			.SetDiagnosticMessage(L"The configured %s plugin file was not found")
			.SetUserMessage(GetTranslatedString(L"The configured %s plugin file was not found"));

	{
		// The toolkit would log a failed load itself; here the failure is reported by the
		// exception below instead.
		ScopedNoLog silence;
		Library.Load(path);
	}
	if (!Library.IsLoaded())
		throw Exception::PluginLoadError(id)
			.SetStreamName(path)
			.SetDiagnosticMessage(L"The configured %s plugin file is not a valid dynamic library")
			.SetUserMessage(GetTranslatedString(L"The configured %s plugin file is not a valid dynamic library"));

	// Declared outside the block so that they outlive it; the block only limits how long logging
	// is silenced.
	PS2EgetLibNameFn getLibName;
	PS2EgetLibVersion2Fn getLibVersion2;
	PS2EsetEmuVersionFn setEmuVersion;
	{
		ScopedNoLog silence;
		getLibName = reinterpret_cast<PS2EgetLibNameFn>(GetSymbol("PS2EgetLibName"));
		getLibVersion2 = reinterpret_cast<PS2EgetLibVersion2Fn>(GetSymbol("PS2EgetLibVersion2"));
		setEmuVersion = reinterpret_cast<PS2EsetEmuVersionFn>(GetSymbol("PS2EsetEmuVersion"));
	}

	if (getLibName == nullptr || getLibVersion2 == nullptr)
		throw Exception::PluginLoadError(id)
			.SetStreamName(path)
			.SetDiagnosticMessage(L"%s plugin init failed: Method binding failure on GetLibName or GetLibVersion2.")
			.SetUserMessage(GetTranslatedString(
				L"The configured %s plugin is not a Kolvo plugin, or is for an older unsupported version of Kolvo."));

	// This export may be absent. When present it is called before the name and version are asked
	// for, so the library already knows its host by then.
	if (setEmuVersion != nullptr)
		setEmuVersion(KolvoEmuName, KolvoEmuVersion);

	Name = StringFromUtf8(getLibName());
	Version = FormatPluginVersion(getLibVersion2(Info().typemask));

	BindCommonApi(id);
	BindPluginApi(id);
	BindOptionalApi(id);

	// The slot cannot be null here: BindCommonApi stores the export or the table's default, or
	// throws.
	const int32_t testResult = CommonApi.test();
	if (testResult != 0)
		throw Exception::PluginLoadError(id)
			.SetStreamName(path)
			.SetDiagnosticMessage(FormatText(L"Plugin Test failure, return code: %d", testResult))
			.SetUserMessage(GetTranslatedString(L"The plugin reports that your hardware or software/drivers are not supported."));
}

// The library member unloads itself.
PluginInstance::~PluginInstance() = default;

const PluginInfo& PluginInstance::Info() const
{
	// Rows 0 to 6 stand at the index of their id, and the constructor has already rejected other
	// ids.
	return PluginInfoTable[Id];
}

PluginFnPtr PluginInstance::GetSymbol(const char* name) const
{
	if (!Library.IsLoaded())
		return nullptr;
	// A failed look-up logs through the toolkit; callers silence it.
	return reinterpret_cast<PluginFnPtr>(Library.GetSymbol(wxString::FromUTF8(name)));
}

// Builds each export name from the type's prefix and the row's suffix: "GS" and "init" give
// "GSinit". The first missing export without a default ends the pass with an exception.
void PluginInstance::BindCommonApi(int id)
{
	ScopedNoLog silence;
	const wxString shortname = PluginInfoTable[id].GetShortname();

	for (const CommonApiBinding* binding = CommonApiBindings; binding->suffix != nullptr; ++binding)
	{
		const wxString fullname = shortname + wxString::FromUTF8(binding->suffix);
		PluginFnPtr fn = GetSymbol(fullname.utf8_str());
		if (fn == nullptr)
			fn = binding->Default;
		if (fn == nullptr)
			throw Exception::PluginLoadError(id)
				.SetStreamName(Path)
				.SetDiagnosticMessage(FormatText(L"\nMethod binding failure on: %s\n", fullname.wc_str()))
				.SetUserMessage(GetTranslatedString(
					L"Configured plugin is not a Kolvo plugin, or is for an older unsupported version of Kolvo."));
		// Writes into this instance only, unlike the two passes below, whose Store functions take
		// no target.
		binding->Store(CommonApi, fn);
	}
}

// Row names are complete export names here, so the short name serves only the error message.
void PluginInstance::BindPluginApi(int id)
{
	ScopedNoLog silence;
	const wxString shortname = PluginInfoTable[id].GetShortname();

	for (const PluginApiBinding* binding = PluginApiBindings[id]; binding->name != nullptr; ++binding)
	{
		PluginFnPtr fn = GetSymbol(binding->name);
		if (fn == nullptr)
			fn = binding->Default;
		if (fn == nullptr)
			throw Exception::PluginLoadError(id)
				.SetStreamName(Path)
				.SetDiagnosticMessage(FormatText(L"\n%s plugin init error; Method binding failed: %s\n",
					shortname.wc_str(), wxString::FromUTF8(binding->name).wc_str()))
				.SetUserMessage(GetTranslatedString(
					L"Configured %s plugin is not a valid Kolvo plugin, or is for an older unsupported version of Kolvo."));
		binding->Store(fn);
	}
}

void PluginInstance::BindOptionalApi(int id)
{
	ScopedNoLog silence;
	// Null is stored for a missing export on purpose: it clears what an earlier library of this
	// type may have left, and callers test the pointer before using it.
	for (const PluginApiOptionalBinding* binding = PluginApiOptionalBindings[id]; binding->name != nullptr; ++binding)
		binding->Store(GetSymbol(binding->name));
}
