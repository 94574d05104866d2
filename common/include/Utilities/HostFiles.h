#pragma once

// Opening files the user names and writing files whole. A name the program
// did not create may be a FIFO (an open blocks until a writer comes), a
// device (a read never ends, a write replaces it) or a link: reads take
// regular files only, writes go to a new file beside the real target that
// is renamed over it once complete.

#include <cstdio>
#include <string>

namespace HostFiles
{
	// errno value the functions below set for a path that exists but is not a
	// regular file; ErrorText names it.
	constexpr int NotRegularFile = 0x4b56;

	// The host's words for an errno value ("No space left on device"), or
	// "not a regular file" for NotRegularFile.
	std::string ErrorText(int err);

	// True when something exists at the path, a dangling link included.
	bool PathExists(const std::string& path);
	// True when the path names a regular file, links followed.
	bool IsRegularFile(const std::string& path);
	// True when the path exists and is not a regular file (a folder, FIFO,
	// device, socket or dangling link).
	bool ExistsButNotRegular(const std::string& path);

	// Opens an existing regular file (links followed) with flags O_RDONLY or
	// O_RDWR; never blocks on a FIFO or opens a device. Returns the descriptor
	// (close-on-exec), or -1 with errno set (NotRegularFile for a special file).
	int OpenRegular(const std::string& path, int flags);
	// The same as a stdio stream; mode is "rb" or "r+b".
	std::FILE* OpenRegularFile(const std::string& path, const char* mode = "rb");
	// Opens a regular file for writing from its start, made empty, or creates
	// it (links followed); a FIFO or device at the name is refused
	// (NotRegularFile) without blocking. A stdio stream, or null with errno set.
	std::FILE* CreateOrTruncateRegularFile(const std::string& path);
	// Reads a whole regular file; false with errno set when it cannot.
	bool ReadRegularFile(const std::string& path, std::string& contents);

	// The file a write to the path replaces: links followed to their end, the
	// path itself when it is no link.
	std::string WriteTarget(const std::string& path);

	// Creates a new file for writing, never following a link nor reusing a
	// file at the name (O_CREAT | O_EXCL | O_NOFOLLOW). A leftover regular
	// file or link at the name is removed first: it is the program's own
	// temporary name. Returns the descriptor or -1 with errno set.
	int CreateExclusive(const std::string& path, unsigned mode = 0666);

	// Writes a whole file through a temporary beside the path's write target,
	// renamed over the target once flushed: a link keeps pointing at the new
	// contents. Refused (NotRegularFile) when the target exists and is not a
	// regular file. An existing target's permissions are kept. Returns false
	// with errno set; nothing is left behind on failure.
	bool ReplaceFileContents(const std::string& path, const std::string& contents);
} // namespace HostFiles
