#pragma once

// The program's hash map: a thin layer over sparsehash's dense hash map,
// with the text hash used for its keys.
//
// A dense hash map needs two keys that never occur as real keys: the empty
// key and the deleted key. Text-keyed maps use "@@-EMPTY-@@" and
// "@@-DELETED-@@", maps keyed by key combinations 0 and -1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <sparsehash/dense_hash_map>
#include <wx/string.h>

namespace HashTools
{
	// The published SuperFastHash over len bytes; 0 for null data or len <= 0.
	uint32_t SuperFastHash(const void* data, int len);

	// The text as UTF-16LE bytes, two per character (four for characters
	// outside the basic plane), so wide-text hashes do not depend on the
	// width of wchar_t.
	std::string ToUtf16LE(const wxString& src);

	uint32_t Hash(const std::string& src);
	// Over the text's UTF-16LE bytes.
	uint32_t Hash(const wxString& src);
	// Over the lower-cased text's UTF-16LE bytes.
	uint32_t HashNoCase(const wxString& src);

	// The map's default hash: SuperFastHash for texts, the value itself for
	// integer keys (key combinations).
	struct CommonHashClass
	{
		size_t operator()(const std::string& key) const { return Hash(key); }
		size_t operator()(const wxString& key) const { return Hash(key); }

		template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
		size_t operator()(Int key) const
		{
			return static_cast<size_t>(key);
		}
	};

	// Case-insensitive wide-text keys: hash and equality agree.
	struct NoCaseHash
	{
		size_t operator()(const wxString& key) const { return HashNoCase(key); }
	};
	struct NoCaseEqual
	{
		bool operator()(const wxString& a, const wxString& b) const { return a.IsSameAs(b, false); }
	};
} // namespace HashTools

template <typename Key, typename T, typename HashFcn = HashTools::CommonHashClass,
	typename EqualKey = std::equal_to<Key>>
class HashMap
{
public:
	typedef google::dense_hash_map<Key, T, HashFcn, EqualKey> MapType;
	typedef typename MapType::iterator iterator;
	typedef typename MapType::const_iterator const_iterator;

protected:
	MapType m_map;

public:
	// The empty key is set before the deleted key, as the table requires.
	HashMap(const Key& emptyKey, const Key& deletedKey, size_t expectedCount = 33)
		: m_map(expectedCount)
	{
		m_map.set_empty_key(emptyKey);
		m_map.set_deleted_key(deletedKey);
	}

	virtual ~HashMap() = default;

	// Copies the value out and returns true when the key is present.
	bool TryGetValue(const Key& key, T& outval) const
	{
		const_iterator it = m_map.find(key);
		if (it == m_map.end())
			return false;
		outval = it->second;
		return true;
	}

	// The key's value, inserted value-initialised (zero) when absent.
	T& GetOrInsert(const Key& key) { return m_map[key]; }
	T& operator[](const Key& key) { return m_map[key]; }

	bool Contains(const Key& key) const { return m_map.find(key) != m_map.end(); }
	bool Erase(const Key& key) { return m_map.erase(key) != 0; }

	size_t size() const { return m_map.size(); }
	bool empty() const { return m_map.empty(); }

	iterator begin() { return m_map.begin(); }
	iterator end() { return m_map.end(); }
	const_iterator begin() const { return m_map.begin(); }
	const_iterator end() const { return m_map.end(); }
	iterator find(const Key& key) { return m_map.find(key); }
	const_iterator find(const Key& key) const { return m_map.find(key); }
};
