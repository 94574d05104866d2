#pragma once

// The game database "GameIndex.dbf": one record per disc, keyed by its
// serial, each an ordered list of key/value pairs (name, compatibility,
// rounding and clamping modes, game fixes, blocks of patch lines). Keys are
// compared without regard to case. Finding, creating and updating records
// take one lock, so the editor and the core thread may use it together.

#include "Utilities/HashMap.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <wx/string.h>

struct GameRecordEntry
{
	wxString key;
	wxString value;
};

class GameRecord
{
public:
	wxString serial;
	std::vector<GameRecordEntry> entries;

	// The first entry's value for the key; empty when there is none.
	wxString GetString(const wxString& key) const;
	// Replaces an entry's value, or appends the entry; an empty value removes
	// the entry (and adds none).
	void WriteString(const wxString& key, const wxString& value);
	void WriteBool(const wxString& key, bool flag);
	void DeleteKey(const wxString& key);
	bool KeyExists(const wxString& key) const;

	void Clear();

private:
	std::vector<GameRecordEntry>::iterator Find(const wxString& key);
	std::vector<GameRecordEntry>::const_iterator Find(const wxString& key) const;
};

// Writes into one record through a hash of its keys, for a record filled
// with many keys at once (the loader): each write costs the same however
// many keys the record holds. Same rules as GameRecord::WriteString; the
// record must not change by other ways until Finish.
class GameRecordWriter
{
public:
	explicit GameRecordWriter(GameRecord& record);
	void WriteString(const wxString& key, const wxString& value);
	// Drops the removed entries; the record is then as WriteString would have left it.
	void Finish();

private:
	GameRecord& m_record;
	std::unordered_map<std::wstring, size_t> m_positions; // lower-case key -> entry
	std::vector<bool> m_removed;                          // per entry
	size_t m_removedCount = 0;
};

// Records and their index. Records never move once created, and keep their
// order of creation.
class GameDatabaseStore
{
protected:
	HashMap<wxString, GameRecord*, HashTools::NoCaseHash, HashTools::NoCaseEqual> m_index{
		L"@@-EMPTY-@@", L"@@-DELETED-@@"};
	std::deque<GameRecord> m_records;
	wxString m_header; // the comment lines at the top of the file
	mutable std::mutex m_lock;

	GameRecord& CreateLocked(const wxString& serial);
};

class GameDatabase : public GameDatabaseStore
{
public:
	GameDatabase() = default;
	virtual ~GameDatabase();

	virtual wxString GetBaseKey() const { return L"Serial"; }
	// A copy of the serial's record; a missing serial clears `out` and gives false.
	virtual bool FindGame(GameRecord& out, const wxString& serial) const;
	// A new empty record for the serial; the index points the serial at it.
	virtual GameRecord& CreateNewGame(const wxString& serial);
	// Copies the record into the stored one of its serial (created when missing).
	virtual void UpdateGame(const GameRecord& record);

	// Reads the file into the database (a relative path is taken from dataFolder).
	void LoadFromFile(const wxString& path, const wxString& dataFolder = wxEmptyString);
	// Parses file bytes into the database.
	void LoadFromBytes(const char* data, size_t size);
	// The file text the database saves (8-bit: UTF-8).
	std::string SaveToBytes() const;
	// False (after the toolkit's report) when the file could not be written.
	bool SaveToFile(const wxString& path) const;

	size_t GameCount() const;
	const wxString& Header() const { return m_header; }

	// A new record for a loaded pair that starts one (the file's first pair,
	// and every base key), under the lock.
	GameRecord& StartLoadedRecord(const wxString& serial);
};
