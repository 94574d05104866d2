#include "gui/settings/PluginLibraryProbe.h"

#include "pluginhost/ScopedNoLog.h"

#include "Utilities/StringHelpers.h"

PluginLibraryProbe::PluginLibraryProbe(const wxString& path)
	: m_path(path)
{
	// Neither a file that does not load nor a missing export is worth a log
	// line of the toolkit's: the enumeration reports the file once itself.
	ScopedNoLog silence;

	if (!m_library.Load(path, wxDL_NOW))
		throw Exception::BadStream(path)
			.SetDiagnosticMessage(L"File is not a valid dynamic library.")
			.SetUserMessage(GetTranslatedString(L"File is not a valid dynamic library."));

	// All three, even when one is missing.
	m_getLibType = reinterpret_cast<PS2EgetLibTypeFn>(m_library.GetSymbol(L"PS2EgetLibType"));
	m_getLibName = reinterpret_cast<PS2EgetLibNameFn>(m_library.GetSymbol(L"PS2EgetLibName"));
	GetLibVersion2 = reinterpret_cast<PS2EgetLibVersion2Fn>(m_library.GetSymbol(L"PS2EgetLibVersion2"));

	if (m_getLibType == nullptr || m_getLibName == nullptr || GetLibVersion2 == nullptr)
	{
		m_library.Unload();
		throw Exception::NotEnumerablePlugin(path);
	}
	TypeMask = m_getLibType();
}

PluginLibraryProbe::~PluginLibraryProbe() = default;

wxString PluginLibraryProbe::GetName() const { return StringFromUtf8(m_getLibName()); }
