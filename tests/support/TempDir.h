#pragma once

// A fresh folder under /tmp for one test, removed with everything in it when
// the object ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace KvTest
{
	class TempDir
	{
	public:
		explicit TempDir(const char* prefix = "kv_test")
		{
			std::string name = std::string("/tmp/") + prefix + "_XXXXXX";
			if (mkdtemp(name.data()))
				m_path = std::filesystem::canonical(name).string();
		}
		~TempDir()
		{
			std::error_code ignored;
			if (!m_path.empty())
				std::filesystem::remove_all(m_path, ignored);
		}
		TempDir(const TempDir&) = delete;
		TempDir& operator=(const TempDir&) = delete;

		// The folder's absolute path without a trailing "/"; empty when it could not be made.
		const std::string& path() const { return m_path; }
		std::string operator/(const std::string& name) const { return m_path + "/" + name; }

		// Writes a file below the folder (its folders made first); returns its path.
		std::string write(const std::string& name, const std::string& bytes) const
		{
			const std::filesystem::path full = std::filesystem::path(m_path) / name;
			std::filesystem::create_directories(full.parent_path());
			std::ofstream(full, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
			return full.string();
		}

		static std::string read(const std::string& path)
		{
			std::ifstream in(path, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}

	private:
		std::string m_path;
	};
} // namespace KvTest
