/*
 * Opens, reads and replaces host files, turning away whatever is not a regular file. Failures are
 * told by the return value, with the cause in errno; NotRegularFile is an extra cause that
 * ErrorText can put into words. Reading goes through OpenRegular, while ReplaceFileContents writes
 * a temporary file next to the real target and renames it over the old one.
 */
#include "Utilities/HostFiles.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HostFiles
{
	std::string ErrorText(int err)
	{
		if (err == NotRegularFile)
			return "not a regular file";
		return std::strerror(err);
	}

	bool PathExists(const std::string& path)
	{
		struct stat st;
		// lstat looks at a link itself, so a dangling link counts as existing here but not in
		// IsRegularFile, which follows it.
		return ::lstat(path.c_str(), &st) == 0;
	}

	bool IsRegularFile(const std::string& path)
	{
		struct stat st;
		return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
	}

	bool ExistsButNotRegular(const std::string& path)
	{
		return PathExists(path) && !IsRegularFile(path);
	}

	// The caller owns the returned descriptor. On -1 errno holds the cause.
	int OpenRegular(const std::string& path, int flags)
	{
		// A look before opening keeps a device's open from running at all;
		// the check after it closes the race with a file swapped in between.
		struct stat st;
		if (::stat(path.c_str(), &st) != 0)
			return -1;
		if (!S_ISREG(st.st_mode))
		{
			errno = NotRegularFile;
			return -1;
		}
		// Only the access mode is taken from flags, so O_CREAT or O_TRUNC would have no effect.
		// O_NONBLOCK keeps a FIFO swapped in after the look from holding up the open.
		const int fd = ::open(path.c_str(), (flags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
		if (fd < 0)
			return -1;
		if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		{
			::close(fd);
			// Set after the close, which may change errno itself.
			errno = NotRegularFile;
			return -1;
		}
		::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
		return fd;
	}

	std::FILE* OpenRegularFile(const std::string& path, const char* mode)
	{
		// A mode without '+' gets a read-only descriptor, and fdopen does not empty the file.
		const bool update = std::strchr(mode, '+') != nullptr;
		const int fd = OpenRegular(path, update ? O_RDWR : O_RDONLY);
		if (fd < 0)
			return nullptr;
		// On success the stream owns the descriptor, and fclose closes both.
		std::FILE* file = ::fdopen(fd, mode);
		if (!file)
		{
			const int err = errno;
			::close(fd);
			errno = err;
		}
		return file;
	}

	std::FILE* CreateOrTruncateRegularFile(const std::string& path)
	{
		// Emptied only once known to be a regular file.
		const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
		if (fd < 0)
		{
			// A FIFO without a reader (or a device without its unit) answers ENXIO.
			if (errno == ENXIO)
				errno = NotRegularFile;
			return nullptr;
		}
		struct stat st;
		int err = 0;
		if (::fstat(fd, &st) != 0)
			err = errno;
		else if (!S_ISREG(st.st_mode))
			err = NotRegularFile;
		else if (::ftruncate(fd, 0) != 0)
			err = errno;
		std::FILE* file = nullptr;
		if (err == 0)
		{
			::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
			file = ::fdopen(fd, "wb");
			if (!file)
				err = errno;
		}
		if (!file)
		{
			::close(fd);
			errno = err;
		}
		return file;
	}

	bool ReadRegularFile(const std::string& path, std::string& contents)
	{
		// After a read error the part read so far stays in contents, so callers must go by the
		// result.
		contents.clear();
		const int fd = OpenRegular(path, O_RDONLY);
		if (fd < 0)
			return false;
		char buffer[65536];
		for (;;)
		{
			const ssize_t n = ::read(fd, buffer, sizeof(buffer));
			if (n > 0)
				contents.append(buffer, size_t(n));
			else if (n == 0)
				break;
			else if (errno != EINTR)
			{
				const int err = errno;
				::close(fd);
				errno = err;
				return false;
			}
		}
		::close(fd);
		return true;
	}

	// Resolves links by hand so that a later rename replaces the file at the end of the chain and
	// not the link.
	std::string WriteTarget(const std::string& path)
	{
		std::string current = path;
		// The kernel's own bound on links in one lookup.
		for (int hops = 0; hops < 40; ++hops)
		{
			char target[PATH_MAX];
			const ssize_t n = ::readlink(current.c_str(), target, sizeof(target) - 1);
			// The usual way out: readlink fails on a path that is no link or does not exist.
			if (n <= 0)
				return current;
			// readlink adds no terminator, hence the byte held back in the size above.
			target[n] = '\0';
			if (target[0] == '/')
				current = target;
			else
			{
				const size_t slash = current.rfind('/');
				// A relative target counts from the link's own folder: /a/b/link pointing to ../c
				// gives /a/b/../c.
				current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
			}
		}
		return current;
	}

	int CreateExclusive(const std::string& path, unsigned mode)
	{
		const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
		int fd = ::open(path.c_str(), flags, mode);
		if (fd < 0 && errno == EEXIST)
		{
			struct stat st;
			// A leftover file or link is removed and creation tried once more. Anything else, such
			// as a directory, stays and the call fails with EEXIST.
			if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && ::unlink(path.c_str()) == 0)
				fd = ::open(path.c_str(), flags, mode);
			else
				errno = EEXIST;
		}
		return fd;
	}

	bool ReplaceFileContents(const std::string& path, const std::string& contents)
	{
		const std::string target = WriteTarget(path);
		struct stat st;
		const bool exists = ::stat(target.c_str(), &st) == 0;
		// A target that stat cannot reach but lstat can see is refused; one that neither finds is
		// a new file.
		if (exists ? !S_ISREG(st.st_mode) : PathExists(target))
		{
			errno = NotRegularFile;
			return false;
		}

		// The same folder means the same file system, which rename requires.
		const std::string temp = target + ".tmp";
		const int fd = CreateExclusive(temp);
		if (fd < 0)
			return false;
		// Carries over the old file's permission bits, which the umask could have narrowed at
		// creation.
		if (exists)
			::fchmod(fd, st.st_mode & 07777);

		int err = 0;
		size_t done = 0;
		// write may take only part of the data, so each round goes on from done.
		while (done < contents.size() && err == 0)
		{
			const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
			if (n > 0)
				done += size_t(n);
			else if (n == 0)
				err = EIO;
			else if (errno != EINTR)
				err = errno;
		}
		// Flushed before the rename, so that a crash cannot leave the final name on contents that
		// never reached the disk.
		if (err == 0 && ::fsync(fd) != 0)
			err = errno;
		// Closed after a failure too, but the first error is the one reported.
		if (::close(fd) != 0 && err == 0)
			err = errno;
		if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
			err = errno;
		if (err != 0)
		{
			::unlink(temp.c_str());
			errno = err;
			return false;
		}
		return true;
	}
} // namespace HostFiles
