// The game database: records, the "GameIndex.dbf" syntax, loading and saving.

#include "system/GameDatabase.h"

#include "system/TextLines.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>

#include <memory>

// --------------------------------------------------------------------------------------
//  GameRecord
// --------------------------------------------------------------------------------------
std::vector<GameRecordEntry>::iterator GameRecord::Find(const wxString& key)
{
	// The scan goes front to back and stops at the first match, so a later duplicate of a key
	// stays hidden from lookups until the first one is removed.
	for (auto it = entries.begin(); it != entries.end(); ++it)
		if (it->key.IsSameAs(key, false))
			return it;
	return entries.end();
}

std::vector<GameRecordEntry>::const_iterator GameRecord::Find(const wxString& key) const
{
	for (auto it = entries.begin(); it != entries.end(); ++it)
		if (it->key.IsSameAs(key, false))
			return it;
	return entries.end();
}

wxString GameRecord::GetString(const wxString& key) const
{
	const auto it = Find(key);
	return it == entries.end() ? wxString() : it->value;
}

void GameRecord::WriteString(const wxString& key, const wxString& value)
{
	const auto it = Find(key);
	if (it != entries.end())
	{
		// Only the entry found is erased, and those behind it move down one place, so the order in
		// which SaveToBytes writes the pairs is kept.
		if (value.empty())
			entries.erase(it);
		else
			it->value = value;
	}
	else if (!value.empty())
		entries.push_back({key, value});
}

void GameRecord::WriteBool(const wxString& key, bool flag)
{
	// False is written as "0" rather than as an empty value, because WriteString takes an empty
	// value as an order to remove the entry.
	WriteString(key, flag ? L"1" : L"0");
}

void GameRecord::DeleteKey(const wxString& key)
{
	const auto it = Find(key);
	if (it != entries.end())
		entries.erase(it);
}

bool GameRecord::KeyExists(const wxString& key) const
{
	return Find(key) != entries.end();
}

void GameRecord::Clear()
{
	serial.clear();
	entries.clear();
}

// --------------------------------------------------------------------------------------
//  GameRecordWriter
// --------------------------------------------------------------------------------------
namespace
{
	// Lower-casing every key before it enters or searches the hash gives the same case-blind match
	// that GameRecord::Find gets from its comparison.
	std::wstring KeyOf(const wxString& key)
	{
		return key.Lower().ToStdWstring();
	}
} // namespace

GameRecordWriter::GameRecordWriter(GameRecord& record)
	: m_record(record)
	, m_removed(record.entries.size(), false)
{
	// The first entry of a key is the one the record's own lookups find.
	for (size_t i = 0; i < record.entries.size(); ++i)
		m_positions.emplace(KeyOf(record.entries[i].key), i);
}

void GameRecordWriter::WriteString(const wxString& key, const wxString& value)
{
	// Removed entries are only marked here and dropped in Finish. The hash holds indexes into the
	// entries, and erasing one at once would shift all the indexes behind it.
	const std::wstring lower = KeyOf(key);
	const auto it = m_positions.find(lower);
	if (it != m_positions.end())
	{
		if (!value.empty())
		{
			m_record.entries[it->second].value = value;
			return;
		}
		m_removed[it->second] = true;
		++m_removedCount;
		// With the key forgotten, a later write of it appends a new entry at the end instead of
		// reviving the marked one.
		m_positions.erase(it);
		return;
	}
	if (value.empty())
		return;
	// The size before the push is the new entry's index, so this line must come before push_back.
	// The removal flags grow in step to keep one flag per entry.
	m_positions.emplace(lower, m_record.entries.size());
	m_record.entries.push_back({key, value});
	m_removed.push_back(false);
}

void GameRecordWriter::Finish()
{
	if (m_removedCount)
	{
		// Kept entries slide down over the removed ones in their old order. With three entries and
		// the first removed, the second moves to slot 0, the third to slot 1, and the resize to 2
		// cuts off the tail.
		size_t kept = 0;
		for (size_t i = 0; i < m_record.entries.size(); ++i)
			if (!m_removed[i])
				m_record.entries[kept++] = std::move(m_record.entries[i]);
		m_record.entries.resize(kept);
	}
	// Asks the vector to give back the spare capacity it gained while growing, since a loaded
	// record is kept for as long as the database.
	m_record.entries.shrink_to_fit();
	m_positions.clear();
	m_removed.clear();
	m_removedCount = 0;
}

// --------------------------------------------------------------------------------------
//  GameDatabase
// --------------------------------------------------------------------------------------
GameRecord& GameDatabaseStore::CreateLocked(const wxString& serial)
{
	// The caller must already hold m_lock. Appending to a deque leaves its existing elements where
	// they are, which keeps the pointers in the index and the references handed out earlier valid.
	m_records.emplace_back();
	GameRecord& record = m_records.back();
	record.serial = serial;
	// A repeated serial points the index at the newest record. The older one can no longer be
	// found by serial, but it stays in the deque and is still saved.
	m_index[serial] = &record;
	return record;
}

GameDatabase::~GameDatabase()
{
	Console.WriteLn(L"(GameDB) Unloading...");
}

bool GameDatabase::FindGame(GameRecord& out, const wxString& serial) const
{
	std::lock_guard<std::mutex> lock(m_lock);
	GameRecord* found = nullptr;
	if (!m_index.TryGetValue(serial, found) || !found)
	{
		out.Clear();
		return false;
	}
	// The record is copied while the lock is held, so the caller can go on reading its copy while
	// another thread updates the stored one.
	out = *found;
	return true;
}

GameRecord& GameDatabase::CreateNewGame(const wxString& serial)
{
	std::lock_guard<std::mutex> lock(m_lock);
	// The lock ends with this call. The returned reference stays valid because records do not
	// move, but writes made through it are not covered by the lock.
	return CreateLocked(serial);
}

void GameDatabase::UpdateGame(const GameRecord& record)
{
	std::lock_guard<std::mutex> lock(m_lock);
	GameRecord* stored = nullptr;
	// CreateLocked is called rather than CreateNewGame, which would lock the same non-recursive
	// mutex a second time.
	if (!m_index.TryGetValue(record.serial, stored) || !stored)
		stored = &CreateLocked(record.serial);
	// The index ignores case, so the stored serial may differ from the given one in its letters'
	// case; the given spelling wins.
	stored->serial = record.serial;
	stored->entries = record.entries;
}

GameRecord& GameDatabase::StartLoadedRecord(const wxString& serial)
{
	std::lock_guard<std::mutex> lock(m_lock);
	return CreateLocked(serial);
}

size_t GameDatabase::GameCount() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	// Counts distinct serials, so records that share one count once.
	return m_index.size();
}

namespace
{
	bool IsCommentLine(const wxString& line)
	{
		return line.StartsWith(L"--") || line.StartsWith(L"//") || line.StartsWith(L";");
	}

	// The name of a block key "[name = ...]": inside the brackets, before "=", trimmed.
	wxString BlockName(const wxString& key)
	{
		// Both "[patches = 1234ABCD]" and "[patches]" give "patches", as BeforeFirst returns the
		// whole text when there is no "=".
		wxString inner = key.Mid(1);
		if (inner.EndsWith(L"]"))
			inner.RemoveLast();
		return inner.BeforeFirst(L'=').Trim(true).Trim(false);
	}

	wxString Trimmed(wxString text)
	{
		return text.Trim(true).Trim(false);
	}

	// Reads the lines after the header into records, one line at a time.
	class GameDbLoader
	{
	public:
		GameDbLoader(GameDatabase& db, TextLineReader& lines)
			: m_db(db)
			, m_lines(lines)
		{
		}
		// The last record has no base key after it to close it, so it is finished when the loader
		// goes out of scope.
		~GameDbLoader() { EndRecord(); }

		// Parses one line (and the lines of a block it starts).
		void ParseLine(const wxString& raw)
		{
			const wxString line = Trimmed(raw);
			if (line.empty() || IsCommentLine(line))
				return;
			if (line.StartsWith(L"["))
			{
				if (!line.EndsWith(L"]"))
				{
					BadData(line);
					return;
				}
				const wxString endLine = L"[/" + BlockName(line) + L"]";
				wxString value;
				// Lines inside a block are stored untrimmed, and comment lines among them are kept
				// too. Without its end line, a block runs to the end of the input.
				for (wxString next; m_lines.Next(next);)
				{
					if (Trimmed(next).IsSameAs(endLine, false))
						break;
					value += next + L"\n";
				}
				Store(line, value);
				return;
			}
			// Only the first "=" splits the line, so "Name = A=B" gives the key "Name" and the
			// value "A=B".
			const int eq = line.Find(L'=');
			const wxString key = Trimmed(eq == wxNOT_FOUND ? line : line.Left(eq));
			const wxString value = eq == wxNOT_FOUND ? wxString() : Trimmed(line.Mid(eq + 1));
			if (value.empty())
			{
				BadData(line);
				return;
			}
			Store(key, value);
		}

	private:
		GameDatabase& m_db;
		TextLineReader& m_lines;
		std::unique_ptr<GameRecordWriter> m_current;

		void BadData(const wxString& line) { Console.Error(L"GameDatabase: Bad file data [%s]", line.wc_str()); }

		void EndRecord()
		{
			if (m_current)
				m_current->Finish();
			m_current.reset();
		}

		void Store(const wxString& key, const wxString& value)
		{
			// The very first pair opens a record whatever its key is, and its value serves as the
			// serial. The opening pair is also stored as an entry, so saving writes it back.
			if (!m_current || key.IsSameAs(m_db.GetBaseKey(), false))
			{
				EndRecord();
				m_current.reset(new GameRecordWriter(m_db.StartLoadedRecord(value)));
			}
			m_current->WriteString(key, value);
		}
	};
} // namespace

void GameDatabase::LoadFromBytes(const char* data, size_t size)
{
	TextLineReader lines(data, size);
	GameDbLoader loader(*this, lines);
	wxString line;
	bool inHeader = true;
	while (lines.Next(line))
	{
		if (inHeader)
		{
			const wxString trimmed = Trimmed(line);
			// The first line that is neither blank nor a comment ends the header and falls through
			// to ParseLine, so it is not lost. Later comments are skipped and do not survive a
			// save.
			inHeader = trimmed.empty() || IsCommentLine(trimmed);
			if (inHeader)
			{
				m_header += trimmed + L"\n";
				continue;
			}
		}
		loader.ParseLine(line);
	}
}

void GameDatabase::LoadFromFile(const wxString& path, const wxString& dataFolder)
{
	wxFileName name(path);
	if (name.IsRelative() && !dataFolder.empty())
		name.MakeAbsolute(dataFolder);
	const wxString full = name.GetFullPath();
	if (!wxFileName::FileExists(full))
	{
		Console.Error(L"(GameDB) Database Not Found! [%s]", full.wc_str());
		return;
	}
	std::string bytes;
	switch (ReadTextFile(full, bytes))
	{
		case TextFileRead::Ok:
			break;
		case TextFileRead::TooLarge:
			Console.Error(L"(GameDB) File too large (more than %u MB) [%s]", unsigned(TextFileMaxBytes >> 20), full.wc_str());
			// With no bytes left, the parse below adds nothing, and the closing message still
			// reports how many games are known.
			bytes.clear();
			break;
		case TextFileRead::CannotRead:
			Console.Error(L"(GameDB) Could not access file (permission denied?) [%s]", full.wc_str());
			bytes.clear();
			break;
	}
	wxStopWatch timer;
	LoadFromBytes(bytes.data(), bytes.size());
	// Assigning a new string releases the buffer, which clear() would normally keep.
	bytes = std::string();
	Console.WriteLn(L"(GameDB) %d games on record (loaded in %ums)", (int)GameCount(), (unsigned)timer.Time());
}

std::string GameDatabase::SaveToBytes() const
{
	// Held until the text is complete, so that no record is created or updated halfway through the
	// save.
	std::lock_guard<std::mutex> lock(m_lock);
	wxString text = m_header;
	for (const GameRecord& record : m_records)
	{
		for (const GameRecordEntry& entry : record.entries)
		{
			if (entry.key.StartsWith(L"["))
			{
				// The end line must stand alone, or the loader reads on into the next records.
				const bool endsLine = entry.value.empty() || entry.value.EndsWith(L"\n") || entry.value.EndsWith(L"\r");
				text += entry.key + L"\n" + entry.value + (endsLine ? L"" : L"\n") + L"[/" + BlockName(entry.key) + L"]\n";
			}
			else
				text += wxString::Format(L"%-6s = %s\n", entry.key, entry.value);
		}
		// The separator starts with "--", so the loader skips it as a comment.
		text += L"---------------------------------------------\n";
	}
	// Pairs must be replaced before lone carriage returns; the other way round, each "\r\n" would
	// turn into two line breaks.
	text.Replace(L"\r\n", L"\n");
	text.Replace(L"\r", L"\n");
	return ToUtf8Text(text);
}

bool GameDatabase::SaveToFile(const wxString& path) const
{
	// Written beside the old file and renamed over it, so a failed write leaves the old file whole.
	return HostFiles::ReplaceFileContents(std::string(path.fn_str()), SaveToBytes());
}
