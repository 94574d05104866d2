#pragma once

// Typed reading and writing of settings over wxConfigBase. A settings record
// has one LoadSave routine that calls one Entry per value in file order;
// handed an IniLoader it reads, handed an IniSaver it writes, so the keys,
// their order and their defaults are written down once. Routines pass each
// member's current value as the default: a missing key leaves it alone.

#include "Utilities/FixedPointTypes.h"
#include "Utilities/Path.h"

#include <cstdint>
#include <wx/confbase.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

// Base folder for file and folder entries with allowRelative: loaders resolve
// relative texts against it, savers write paths inside it relative to it.
extern wxDirName RelativePathBase;

// Number of names in a null-terminated list.
int CountEnumNames(const wxChar* const* names);

// --------------------------------------------------------------------------------------
//  IniInterface
// --------------------------------------------------------------------------------------
class IniInterface
{
protected:
	wxConfigBase* m_Config; // not owned; may be null (loaders give defaults, savers write nothing)

public:
	virtual ~IniInterface();

	explicit IniInterface(); // the current global configuration object
	explicit IniInterface(wxConfigBase& config);
	explicit IniInterface(wxConfigBase* config);

	void SetPath(const wxString& path);
	void Flush();

	wxConfigBase* GetConfig() const { return m_Config; }
	bool IsOk() const { return m_Config != nullptr; }

	virtual bool IsLoading() const = 0;
	bool IsSaving() const { return !IsLoading(); }

	virtual void Entry(const wxString& var, wxRect& value, const wxRect defvalue = wxRect()) = 0;
	virtual void Entry(const wxString& var, wxSize& value, const wxSize defvalue = wxSize(-1, -1)) = 0;
	virtual void Entry(const wxString& var, wxPoint& value, const wxPoint defvalue = wxPoint(-1, -1)) = 0;
	virtual void Entry(const wxString& var, FixedInt& value, const FixedInt defvalue = FixedInt()) = 0;
	virtual void Entry(const wxString& var, bool& value, const bool defvalue = false) = 0;
	virtual void Entry(const wxString& var, uint32_t& value, const uint32_t defvalue = 0) = 0;
	virtual void Entry(const wxString& var, int& value, const int defvalue = 0) = 0;
	virtual void Entry(const wxString& var, wxFileName& value, const wxFileName defvalue = wxFileName(),
		bool allowRelative = false) = 0;
	virtual void Entry(const wxString& var, wxDirName& value, const wxDirName defvalue = wxDirName(),
		bool allowRelative = false) = 0;
	virtual void Entry(const wxString& var, wxString& value, const wxString defvalue = wxEmptyString) = 0;

	// For bit-fields, which cannot be bound to a reference: returns the value
	// to store back (loaders the value read, savers the given value).
	virtual bool EntryBitBool(const wxString& var, bool value, const bool defvalue = false) = 0;
	virtual int EntryBitfield(const wxString& var, int value, const int defvalue = 0) = 0;

	// value indexes a null-terminated list of names; the file holds the name.
	virtual void EnumEntry(const wxString& var, int& value, const wxChar* const* names, int defvalue = 0) = 0;

	// The same for an enumeration type.
	template <typename T>
	void EnumEntry(const wxString& var, T& value, const wxChar* const* names, const T defvalue)
	{
		int index = static_cast<int>(value);
		EnumEntry(var, index, names, static_cast<int>(defvalue));
		value = static_cast<T>(index);
	}

	IniInterface(const IniInterface&) = delete;
	IniInterface& operator=(const IniInterface&) = delete;
};

// --------------------------------------------------------------------------------------
//  IniLoader / IniSaver
// --------------------------------------------------------------------------------------
class IniLoader : public IniInterface
{
public:
	IniLoader();
	explicit IniLoader(wxConfigBase& config);
	explicit IniLoader(wxConfigBase* config);

	bool IsLoading() const override { return true; }

	using IniInterface::EnumEntry;

	void Entry(const wxString& var, wxRect& value, const wxRect defvalue = wxRect()) override;
	void Entry(const wxString& var, wxSize& value, const wxSize defvalue = wxSize(-1, -1)) override;
	void Entry(const wxString& var, wxPoint& value, const wxPoint defvalue = wxPoint(-1, -1)) override;
	void Entry(const wxString& var, FixedInt& value, const FixedInt defvalue = FixedInt()) override;
	void Entry(const wxString& var, bool& value, const bool defvalue = false) override;
	void Entry(const wxString& var, uint32_t& value, const uint32_t defvalue = 0) override;
	void Entry(const wxString& var, int& value, const int defvalue = 0) override;
	void Entry(const wxString& var, wxFileName& value, const wxFileName defvalue = wxFileName(),
		bool allowRelative = false) override;
	void Entry(const wxString& var, wxDirName& value, const wxDirName defvalue = wxDirName(),
		bool allowRelative = false) override;
	void Entry(const wxString& var, wxString& value, const wxString defvalue = wxEmptyString) override;

	bool EntryBitBool(const wxString& var, bool value, const bool defvalue = false) override;
	int EntryBitfield(const wxString& var, int value, const int defvalue = 0) override;

	void EnumEntry(const wxString& var, int& value, const wxChar* const* names, int defvalue = 0) override;
};

class IniSaver : public IniInterface
{
public:
	IniSaver();
	explicit IniSaver(wxConfigBase& config);
	explicit IniSaver(wxConfigBase* config);

	bool IsLoading() const override { return false; }

	using IniInterface::EnumEntry;

	void Entry(const wxString& var, wxRect& value, const wxRect defvalue = wxRect()) override;
	void Entry(const wxString& var, wxSize& value, const wxSize defvalue = wxSize(-1, -1)) override;
	void Entry(const wxString& var, wxPoint& value, const wxPoint defvalue = wxPoint(-1, -1)) override;
	void Entry(const wxString& var, FixedInt& value, const FixedInt defvalue = FixedInt()) override;
	void Entry(const wxString& var, bool& value, const bool defvalue = false) override;
	void Entry(const wxString& var, uint32_t& value, const uint32_t defvalue = 0) override;
	void Entry(const wxString& var, int& value, const int defvalue = 0) override;
	void Entry(const wxString& var, wxFileName& value, const wxFileName defvalue = wxFileName(),
		bool allowRelative = false) override;
	void Entry(const wxString& var, wxDirName& value, const wxDirName defvalue = wxDirName(),
		bool allowRelative = false) override;
	void Entry(const wxString& var, wxString& value, const wxString defvalue = wxEmptyString) override;

	bool EntryBitBool(const wxString& var, bool value, const bool defvalue = false) override;
	int EntryBitfield(const wxString& var, int value, const int defvalue = 0) override;

	void EnumEntry(const wxString& var, int& value, const wxChar* const* names, int defvalue = 0) override;
};

// Entries whose key is the member's own name, inside a LoadSave routine
// whose interface is `ini`; the current value is the default, so a missing
// key leaves the member as it is.
#define IniEntry(varname) ini.Entry(wxString(#varname), varname, varname)

// An int entry that must lie in [minimum, maximum]: a loaded value outside
// it (a hand-edited size of 0) is reported like an unrecognized value and
// replaced by the value held before the load, the default.
void IniRangedEntry(IniInterface& ini, const wxString& var, int& value, int minimum, int maximum);
#define IniEntryInRange(varname, minimum, maximum) IniRangedEntry(ini, wxString(#varname), varname, minimum, maximum)
#define IniBitBool(varname) varname = ini.EntryBitBool(wxString(#varname), !!varname, !!varname)
#define IniBitfield(varname) varname = ini.EntryBitfield(wxString(#varname), varname, varname)

// --------------------------------------------------------------------------------------
//  ScopedIniGroup
// --------------------------------------------------------------------------------------
// Enters a group relative to the current one ("EmuCore", then "CPU" inside
// it reaches EmuCore/CPU) and leaves it on destruction. Names hold no "/".
class ScopedIniGroup
{
protected:
	IniInterface& m_mom;

public:
	ScopedIniGroup(IniInterface& mommy, const wxString& group);
	virtual ~ScopedIniGroup();

	ScopedIniGroup(const ScopedIniGroup&) = delete;
	ScopedIniGroup& operator=(const ScopedIniGroup&) = delete;
};
