/*
 * Moves settings between variables and a wxConfigBase store. IniLoader and IniSaver offer the same
 * Entry calls, so one routine that lists the settings can serve both directions. Both work through
 * the m_Config pointer in IniInterface, which may be null: the saver then writes nothing, and the
 * loader uses defaults or leaves the value alone. ScopedIniGroup moves the current path into a
 * group and back out. The two classes must agree on the text form of each type and on
 * RelativePathBase.
 */
#include "Utilities/IniInterface.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

wxDirName RelativePathBase;

// The array must end with a null pointer. A null array counts as having no names.
int CountEnumNames(const wxChar* const* names)
{
	int count = 0;
	if (names)
		while (names[count] != nullptr)
			++count;
	return count;
}

// P relative to base B when B contains P (B is P's folder or one of its
// ancestors), else P unchanged. There are no drives here, so a path outside
// the base stays absolute.
static wxFileName MakeRelativeToBase(const wxFileName& path, const wxDirName& base)
{
	if (!base.IsAbsolute() || !path.IsAbsolute())
		return path;

	// Climbs from the path's folder until it meets the base. With base /a/b, the file /a/b/c/f.ini
	// fails at /a/b/c, matches at /a/b and becomes c/f.ini.
	wxDirName folder(path);
	for (;;)
	{
		if (base.SameAs(folder))
		{
			wxFileName relative(path);
			relative.MakeRelativeTo(base.ToString());
			return relative;
		}
		if (folder.GetDirCount() <= 1)
			break; // no folder name would be left to compare
		folder.RemoveLastDir();
	}
	return path;
}

// A checked default index: n - 1 (with an error) when out of range.
static int CheckedEnumDefault(const wxChar* who, int count, int defvalue)
{
	// The unsigned cast turns a negative index into a huge one, so one comparison catches both
	// ends. With a count of 0 the result is -1, so callers must test the count before they index
	// with it.
	if (count == 0 || static_cast<unsigned>(defvalue) >= static_cast<unsigned>(count))
	{
		Console.Error(L"(%s) Default enumeration index is out of bounds. Truncating.", who);
		return count - 1;
	}
	return defvalue;
}

// --------------------------------------------------------------------------------------
//  IniInterface
// --------------------------------------------------------------------------------------
IniInterface::IniInterface()
	: m_Config(wxConfigBase::Get(false))
{
}

// The config must outlive this object, whose destructor still flushes through the pointer.
IniInterface::IniInterface(wxConfigBase& config)
	: m_Config(&config)
{
}

IniInterface::IniInterface(wxConfigBase* config)
	: m_Config(config)
{
}

IniInterface::~IniInterface()
{
	Flush();
}

void IniInterface::SetPath(const wxString& path)
{
	// m_Config is null when the default constructor found no current config, since Get(false) does
	// not create one.
	if (m_Config)
		m_Config->SetPath(path);
}

void IniInterface::Flush()
{
	if (m_Config)
		m_Config->Flush();
}

// --------------------------------------------------------------------------------------
//  ScopedIniGroup
// --------------------------------------------------------------------------------------
ScopedIniGroup::ScopedIniGroup(IniInterface& mommy, const wxString& group)
	: m_mom(mommy)
{
	// Name a single level here: the destructor goes up by just one, so "A/B" would leave the path
	// in A.
	m_mom.SetPath(group);
}

ScopedIniGroup::~ScopedIniGroup()
{
	m_mom.SetPath(L"..");
}

// --------------------------------------------------------------------------------------
//  IniLoader
// --------------------------------------------------------------------------------------
IniLoader::IniLoader()
	: IniInterface()
{
}

IniLoader::IniLoader(wxConfigBase& config)
	: IniInterface(config)
{
}

IniLoader::IniLoader(wxConfigBase* config)
	: IniInterface(config)
{
}

void IniLoader::Entry(const wxString& var, wxString& value, const wxString defvalue)
{
	if (m_Config)
		m_Config->Read(var, &value, defvalue);
	else
		value = defvalue;
}

void IniLoader::Entry(const wxString& var, wxDirName& value, const wxDirName defvalue, bool allowRelative)
{
	if (!m_Config)
	{
		value = defvalue;
		return;
	}

	wxString dest;
	m_Config->Read(var, &dest, wxEmptyString);
	// An empty stored text counts as missing. The default is then used as it is, without being
	// joined to RelativePathBase or normalized.
	if (dest.IsEmpty())
	{
		value = defvalue;
		return;
	}

	value = dest;
	// Joined before the test for an absolute path, so that an entry made absolute by the base is
	// normalized too.
	if (allowRelative)
		value = RelativePathBase.CombineDir(value);
	if (value.IsAbsolute())
		value.Normalize(PathNormFull);
}

void IniLoader::Entry(const wxString& var, wxFileName& value, const wxFileName defvalue, bool allowRelative)
{
	if (!m_Config)
	{
		value = defvalue;
		return;
	}

	// Unlike the folder version, the default takes the same road as a stored text, so it too is
	// joined to the base and normalized.
	wxString dest(defvalue.GetFullPath());
	m_Config->Read(var, &dest, dest);

	value = dest;
	if (allowRelative)
		value = RelativePathBase.Combine(value);
	if (value.IsAbsolute())
		value.Normalize(PathNormFull);
}

void IniLoader::Entry(const wxString& var, int& value, const int defvalue)
{
	if (m_Config)
		m_Config->Read(var, &value, defvalue);
	else
		value = defvalue;
}

void IniLoader::Entry(const wxString& var, uint32_t& value, const uint32_t defvalue)
{
	// Stored through the signed form: 0xFFFFFFFF is "-1".
	int signedValue = static_cast<int>(defvalue);
	if (m_Config)
		m_Config->Read(var, &signedValue, static_cast<int>(defvalue));
	value = static_cast<uint32_t>(signedValue);
}

void IniLoader::Entry(const wxString& var, bool& value, const bool defvalue)
{
	wxString dest(defvalue ? L"enabled" : L"disabled");
	if (m_Config)
		m_Config->Read(var, &dest, dest);
	// The comparison is exact. Any other text, "true" included, reads as false even where the
	// default is true.
	value = (dest == L"enabled") || (dest == L"1");
}

// A bit-field cannot bind to a bool reference, so the value comes in by copy and the caller
// assigns the result back. On loading the incoming value is ignored.
bool IniLoader::EntryBitBool(const wxString& var, bool value, const bool defvalue)
{
	bool result;
	Entry(var, result, defvalue);
	return result;
}

// Same scheme as EntryBitBool, for bit-fields that hold integers.
int IniLoader::EntryBitfield(const wxString& var, int value, const int defvalue)
{
	int result;
	Entry(var, result, defvalue);
	return result;
}

void IniLoader::Entry(const wxString& var, FixedInt& value, const FixedInt defvalue)
{
	// A missing or unreadable text keeps the current value.
	if (!m_Config)
		return;
	// Starts from the current value because Read leaves the text alone when the key is missing;
	// that text then parses back.
	wxString text(value.ToString());
	m_Config->Read(var, &text);
	FixedInt parsed;
	if (FixedInt::TryFromString(parsed, text))
		value = parsed;
}

void IniLoader::Entry(const wxString& var, wxPoint& value, const wxPoint defvalue)
{
	// The default goes in as text, so a missing key, a missing config and a stored entry all pass
	// through one parser. The size and rectangle versions below do the same.
	wxString text(PointToString(defvalue));
	if (m_Config)
		m_Config->Read(var, &text, text);
	TryParsePoint(value, text, defvalue);
}

void IniLoader::Entry(const wxString& var, wxSize& value, const wxSize defvalue)
{
	wxString text(SizeToString(defvalue));
	if (m_Config)
		m_Config->Read(var, &text, text);
	TryParseSize(value, text, defvalue);
}

void IniLoader::Entry(const wxString& var, wxRect& value, const wxRect defvalue)
{
	wxString text(RectToString(defvalue));
	if (m_Config)
		m_Config->Read(var, &text, text);
	TryParseRect(value, text, defvalue);
}

void IniLoader::EnumEntry(const wxString& var, int& value, const wxChar* const* names, int defvalue)
{
	const int count = CountEnumNames(names);
	// Corrected before it is used as an index into names below.
	defvalue = CheckedEnumDefault(L"LoadSettings", count, defvalue);
	if (count == 0)
		return; // no name to read or fall back to

	if (!m_Config)
	{
		value = defvalue;
		return;
	}

	wxString text;
	m_Config->Read(var, &text, names[defvalue]);

	// The match is case-sensitive, and of two equal names the lower index wins.
	for (int i = 0; i < count; ++i)
	{
		if (text == names[i])
		{
			value = i;
			return;
		}
	}

	Console.Warning(L"(LoadSettings) Warning: Unrecognized value '%s' on key '%s'\n\tUsing the default setting of '%s'.",
		text.wc_str(), var.wc_str(), names[defvalue]);
	value = defvalue;
}

// The value on entry doubles as the default. With a range of 1 to 10, a value of 5 and a stored
// 50, the loader reads 50, warns and puts 5 back. The default itself is not checked against the
// range.
void IniRangedEntry(IniInterface& ini, const wxString& var, int& value, int minimum, int maximum)
{
	const int defvalue = value;
	ini.Entry(var, value, defvalue);
	// When saving, the value has been written as it stands and is not checked.
	if (!ini.IsLoading() || (value >= minimum && value <= maximum))
		return;
	Console.Warning(L"(LoadSettings) Warning: Unrecognized value '%d' on key '%s'\n\tUsing the default setting of '%d'.",
		value, var.wc_str(), defvalue);
	value = defvalue;
}

// --------------------------------------------------------------------------------------
//  IniSaver
// --------------------------------------------------------------------------------------
IniSaver::IniSaver()
	: IniInterface()
{
}

IniSaver::IniSaver(wxConfigBase& config)
	: IniInterface(config)
{
}

IniSaver::IniSaver(wxConfigBase* config)
	: IniInterface(config)
{
}

// The default is not consulted, so a setting equal to its default is written as well. The other
// plain saver entries do likewise.
void IniSaver::Entry(const wxString& var, wxString& value, const wxString defvalue)
{
	if (m_Config)
		m_Config->Write(var, value);
}

void IniSaver::Entry(const wxString& var, wxDirName& value, const wxDirName defvalue, bool allowRelative)
{
	if (!m_Config)
		return;

	// Works on a copy, so the caller's path keeps its form. Normalizing comes first because the
	// search for the base compares whole folders and a ".." part could hide a match.
	wxDirName copy(value);
	if (copy.IsAbsolute())
		copy.Normalize(PathNormFull);
	if (allowRelative)
		copy = wxDirName(MakeRelativeToBase(copy, RelativePathBase));
	m_Config->Write(var, copy.ToString());
}

void IniSaver::Entry(const wxString& var, wxFileName& value, const wxFileName defvalue, bool allowRelative)
{
	if (!m_Config)
		return;

	wxFileName copy(value);
	if (copy.IsAbsolute())
		copy.Normalize(PathNormFull);
	// A path outside the base is written in absolute form.
	if (allowRelative)
		copy = MakeRelativeToBase(copy, RelativePathBase);
	m_Config->Write(var, copy.GetFullPath());
}

void IniSaver::Entry(const wxString& var, int& value, const int defvalue)
{
	if (m_Config)
		m_Config->Write(var, static_cast<long>(value));
}

void IniSaver::Entry(const wxString& var, uint32_t& value, const uint32_t defvalue)
{
	// Goes through int32_t first, so 0xFFFFFFFF is written as -1 and not as 4294967295 where long
	// has 64 bits. IniLoader reads it back into an int.
	if (m_Config)
		m_Config->Write(var, static_cast<long>(static_cast<int32_t>(value)));
}

void IniSaver::Entry(const wxString& var, bool& value, const bool defvalue)
{
	// IniLoader compares against "enabled"; another word written here for true would read back as
	// false.
	if (m_Config)
		m_Config->Write(var, wxString(value ? L"enabled" : L"disabled"));
}

bool IniSaver::EntryBitBool(const wxString& var, bool value, const bool defvalue)
{
	// Returns the value unchanged, so that the same assignment at the call site works for loading
	// and saving.
	Entry(var, value, defvalue);
	return value;
}

int IniSaver::EntryBitfield(const wxString& var, int value, const int defvalue)
{
	Entry(var, value, defvalue);
	return value;
}

void IniSaver::Entry(const wxString& var, FixedInt& value, const FixedInt defvalue)
{
	// Written in the form that FixedInt::TryFromString reads.
	if (m_Config)
		m_Config->Write(var, value.ToString());
}

void IniSaver::Entry(const wxString& var, wxPoint& value, const wxPoint defvalue)
{
	if (m_Config)
		m_Config->Write(var, PointToString(value));
}

void IniSaver::Entry(const wxString& var, wxSize& value, const wxSize defvalue)
{
	if (m_Config)
		m_Config->Write(var, SizeToString(value));
}

void IniSaver::Entry(const wxString& var, wxRect& value, const wxRect defvalue)
{
	if (m_Config)
		m_Config->Write(var, RectToString(value));
}

void IniSaver::EnumEntry(const wxString& var, int& value, const wxChar* const* names, int defvalue)
{
	const int count = CountEnumNames(names);
	defvalue = CheckedEnumDefault(L"SaveSettings", count, defvalue);
	// Without a config the value is left alone, even when it is out of range.
	if (count == 0 || !m_Config)
		return;

	if (static_cast<unsigned>(value) >= static_cast<unsigned>(count))
	{
		Console.Warning(L"(SaveSettings) An illegal enumerated index was detected when saving '%s'", var.wc_str());
		Console.Indent().Warning(L"Illegal Value: %d\nUsing Default: %d (%s)\n", value, defvalue, names[defvalue]);
		// value is a reference, so the caller's variable is corrected along with the stored text.
		value = defvalue;
	}

	// The name is stored, not the index: with names "Off" and "On", a value of 1 is saved as "On".
	// Reordering the list keeps saved settings valid, but renaming an entry makes the loader fall
	// back to the default.
	m_Config->Write(var, wxString(names[value]));
}
