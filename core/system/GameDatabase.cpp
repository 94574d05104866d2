// The game database: records, the "GameIndex.dbf" syntax, loading and saving.

#include "system/GameDatabase.h"

#include "system/TextLines.h"

#include "Utilities/Console.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>

// --------------------------------------------------------------------------------------
//  GameRecord
// --------------------------------------------------------------------------------------
std::vector<GameRecordEntry>::iterator GameRecord::Find(const wxString& key)
{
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
//  GameDatabase
// --------------------------------------------------------------------------------------
GameRecord& GameDatabaseStore::CreateLocked(const wxString& serial)
{
	m_records.emplace_back();
	GameRecord& record = m_records.back();
	record.serial = serial;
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
	out = *found;
	return true;
}

GameRecord& GameDatabase::CreateNewGame(const wxString& serial)
{
	std::lock_guard<std::mutex> lock(m_lock);
	return CreateLocked(serial);
}

void GameDatabase::UpdateGame(const GameRecord& record)
{
	std::lock_guard<std::mutex> lock(m_lock);
	GameRecord* stored = nullptr;
	if (!m_index.TryGetValue(record.serial, stored) || !stored)
		stored = &CreateLocked(record.serial);
	stored->serial = record.serial;
	stored->entries = record.entries;
}

void GameDatabase::StoreLoadedPair(GameRecord*& current, const wxString& key, const wxString& value)
{
	const bool starts = !current || key.IsSameAs(GetBaseKey(), false);
	std::lock_guard<std::mutex> lock(m_lock);
	if (starts)
		current = &CreateLocked(value);
	current->WriteString(key, value);
}

size_t GameDatabase::GameCount() const
{
	std::lock_guard<std::mutex> lock(m_lock);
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
		wxString inner = key.Mid(1);
		if (inner.EndsWith(L"]"))
			inner.RemoveLast();
		return inner.BeforeFirst(L'=').Trim(true).Trim(false);
	}

	wxString Trimmed(wxString text)
	{
		return text.Trim(true).Trim(false);
	}

	// Reads the lines after the header into records.
	class GameDbLoader
	{
	public:
		GameDbLoader(GameDatabase& db, const std::vector<wxString>& lines)
			: m_db(db)
			, m_lines(lines)
		{
		}

		// Parses the line at `at` (and a block's lines after it); returns the next line's index.
		size_t ParseLine(size_t at)
		{
			const wxString line = Trimmed(m_lines[at++]);
			if (line.empty() || IsCommentLine(line))
				return at;
			if (line.StartsWith(L"["))
			{
				if (!line.EndsWith(L"]"))
				{
					BadData(line);
					return at;
				}
				const wxString endLine = L"[/" + BlockName(line) + L"]";
				wxString value;
				for (; at < m_lines.size(); ++at)
				{
					if (Trimmed(m_lines[at]).IsSameAs(endLine, false))
					{
						++at;
						break;
					}
					value += m_lines[at] + L"\n";
				}
				Store(line, value);
				return at;
			}
			const int eq = line.Find(L'=');
			const wxString key = Trimmed(eq == wxNOT_FOUND ? line : line.Left(eq));
			const wxString value = eq == wxNOT_FOUND ? wxString() : Trimmed(line.Mid(eq + 1));
			if (value.empty())
			{
				BadData(line);
				return at;
			}
			Store(key, value);
			return at;
		}

	private:
		GameDatabase& m_db;
		const std::vector<wxString>& m_lines;
		GameRecord* m_current = nullptr;

		void BadData(const wxString& line) { Console.Error(L"GameDatabase: Bad file data [%s]", line.wc_str()); }

		void Store(const wxString& key, const wxString& value) { m_db.StoreLoadedPair(m_current, key, value); }
	};
} // namespace

void GameDatabase::LoadFromBytes(const char* data, size_t size)
{
	const std::vector<wxString> lines = SplitTextLines(data, size);
	size_t at = 0;
	for (; at < lines.size(); ++at)
	{
		const wxString line = Trimmed(lines[at]);
		if (!line.empty() && !IsCommentLine(line))
			break;
		m_header += line + L"\n";
	}
	GameDbLoader loader(*this, lines);
	while (at < lines.size())
		at = loader.ParseLine(at);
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
	if (!ReadTextFile(full, bytes))
	{
		Console.Error(L"(GameDB) Could not access file (permission denied?) [%s]", full.wc_str());
		bytes.clear();
	}
	wxStopWatch timer;
	LoadFromBytes(bytes.data(), bytes.size());
	Console.WriteLn(L"(GameDB) %d games on record (loaded in %ums)", (int)GameCount(), (unsigned)timer.Time());
}

std::string GameDatabase::SaveToBytes() const
{
	std::lock_guard<std::mutex> lock(m_lock);
	wxString text = m_header;
	for (const GameRecord& record : m_records)
	{
		for (const GameRecordEntry& entry : record.entries)
		{
			if (entry.key.StartsWith(L"["))
				text += entry.key + L"\n" + entry.value + L"[/" + BlockName(entry.key) + L"]\n";
			else
				text += wxString::Format(L"%-6s = %s\n", entry.key, entry.value);
		}
		text += L"---------------------------------------------\n";
	}
	text.Replace(L"\r\n", L"\n");
	text.Replace(L"\r", L"\n");
	return ToUtf8Text(text);
}

bool GameDatabase::SaveToFile(const wxString& path) const
{
	const std::string bytes = SaveToBytes();
	wxFFile file(path, "wb");
	if (!file.IsOpened())
		return false;
	const bool written = file.Write(bytes.data(), bytes.size()) == bytes.size();
	return file.Flush() && written && file.Close();
}
