#include "iop/IopHostFs.h"

#include "ee/R5900Interpreter.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "settings/Config.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
	enum IopArgRegister : unsigned
	{
		RegV0 = 2,
		RegA0 = 4,
		RegA1 = 5,
		RegA2 = 6,
		RegRa = 31,
	};

	enum IopOpenFlags : uint32_t
	{
		IopOpen_AccessMask = 3,
		IopOpen_WriteOnly = 2,
		IopOpen_ReadWrite = 3,
		IopOpen_Append = 0x100,
		IopOpen_Create = 0x200,
		IopOpen_Truncate = 0x400,
	};

	constexpr size_t CwdLimit = 1000;
	constexpr size_t HostPathLimit = PATH_MAX;
	// Host reads and writes go through this much host memory at a time.
	constexpr size_t BounceSize = 0x10000;

	uint32_t& reg(unsigned n) { return iopRegs.gpr[n]; }

	int served(int32_t result)
	{
		reg(RegV0) = uint32_t(result);
		iopRegs.pc = reg(RegRa);
		return 1;
	}

	int32_t resultFromErrno(int error)
	{
		switch (error)
		{
			case ENOENT:
			case ENOTDIR:
				return IopHost_NoSuchFile;
			case EACCES:
			case EPERM:
			case EROFS:
			case ELOOP: // a symbolic link where none may be followed
				return IopHost_AccessDenied;
			case EISDIR:
				return IopHost_IsDirectory;
			case ENOMEM:
				return IopHost_OutOfMemory;
			case EMFILE:
			case ENFILE:
				return IopHost_TooManyFiles;
			default:
				return IopHost_Error;
		}
	}

	// One open host file; owns its descriptor.
	class IopHostFile
	{
	public:
		explicit IopHostFile(int fd)
			: m_fd(fd)
		{
		}
		~IopHostFile() { close(); }
		IopHostFile(const IopHostFile&) = delete;
		IopHostFile& operator=(const IopHostFile&) = delete;

		void close()
		{
			if (m_fd >= 0)
				::close(m_fd);
			m_fd = -1;
		}

		int32_t lseek(int32_t offset, uint32_t whence)
		{
			static const int HostWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
			if (whence > 2)
				return IopHost_Error;
			const off64_t was = ::lseek64(m_fd, 0, SEEK_CUR);
			const off64_t pos = ::lseek64(m_fd, offset, HostWhence[whence]);
			if (pos < 0)
				return resultFromErrno(errno);
			if (pos > INT32_MAX)
			{
				// A position the guest cannot be told: the seek fails and
				// the file stays where it was.
				::lseek64(m_fd, was, SEEK_SET);
				return IopHost_Error;
			}
			return int32_t(pos);
		}

		int32_t read(uint8_t* buffer, size_t count)
		{
			return transfer(count, [&](size_t done, size_t n) { return ::read(m_fd, buffer + done, n); });
		}
		int32_t write(const uint8_t* buffer, size_t count)
		{
			return transfer(count, [&](size_t done, size_t n) { return ::write(m_fd, buffer + done, n); });
		}

	private:
		// Runs the host call until `count` bytes moved, the file ended or it failed.
		template <typename Call>
		int32_t transfer(size_t count, Call call)
		{
			size_t done = 0;
			while (done < count)
			{
				const ssize_t n = call(done, std::min(count - done, size_t(INT32_MAX)));
				if (n < 0)
				{
					if (errno == EINTR)
						continue;
					return done ? int32_t(done) : resultFromErrno(errno);
				}
				if (n == 0)
					break;
				done += size_t(n);
			}
			return int32_t(done);
		}

		int m_fd;
	};

	std::string hostRoot;
	std::array<std::unique_ptr<IopHostFile>, IopHostSlotCount> slots;
	unsigned usedSlots = 0;

	bool hostFsSetting() { return EmuConfig.HostFs; }
	bool hostPathsServed() { return !eeGameStarted || hostFsSetting(); }

	// "host", any number of digits, then ":"; the position after the colon, or npos.
	size_t hostPrefixEnd(const std::string& path)
	{
		if (path.compare(0, 4, "host") != 0)
			return std::string::npos;
		size_t i = 4;
		while (i < path.size() && path[i] >= '0' && path[i] <= '9')
			++i;
		return i < path.size() && path[i] == ':' ? i + 1 : std::string::npos;
	}

	bool isInside(const std::string& path, const std::string& folder)
	{
		// folder ends in "/" (the root "/" included)
		return path.size() + 1 >= folder.size() && path.compare(0, folder.size() - 1, folder, 0, folder.size() - 1) == 0 &&
			(path.size() + 1 == folder.size() || path[folder.size() - 1] == '/');
	}

	// Collapses "//", "." and ".." of an absolute path; false when ".." would
	// climb above "/".
	bool normalisePath(const std::string& path, std::string& out)
	{
		std::vector<std::string> parts;
		size_t i = 0;
		while (i < path.size())
		{
			size_t end = path.find('/', i);
			if (end == std::string::npos)
				end = path.size();
			const std::string part = path.substr(i, end - i);
			if (part == "..")
			{
				if (parts.empty())
					return false;
				parts.pop_back();
			}
			else if (!part.empty() && part != ".")
				parts.push_back(part);
			i = end + 1;
		}
		out.clear();
		for (const std::string& part : parts)
			out += "/" + part;
		if (out.empty())
			out = "/";
		return true;
	}

	std::string realPath(const std::string& path)
	{
		char* resolved = ::realpath(path.c_str(), nullptr);
		if (!resolved)
			return std::string();
		std::string result(resolved);
		std::free(resolved);
		return result;
	}

	// The host path an IOP host name leads to, fully resolved and inside the
	// root; otherwise a result code.
	int32_t resolveHostPath(const std::string& name, std::string& resolved)
	{
		if (hostRoot.empty())
			return IopHost_AccessDenied; // no folder was chosen for host files
		std::string text = name;
		std::replace(text.begin(), text.end(), '\\', '/');
		if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
			return IopHost_AccessDenied; // a drive letter names no folder of this host

		const std::string rootReal = realPath(hostRoot);
		if (rootReal.empty())
			return resultFromErrno(errno);
		const std::string rootFolder = rootReal == "/" ? rootReal : rootReal + "/";

		std::string joined;
		if (text.compare(0, 11, "/usr/local/") == 0)
			joined = rootFolder + text.substr(11);
		else if (!text.empty() && text[0] == '/')
			joined = text;
		else
			joined = rootFolder + text;
		if (joined.size() >= HostPathLimit)
			return IopHost_Error;

		// "." and ".." are taken by name; the folder the name lies in must then
		// resolve (links and all) inside the root, and so must a link named last.
		std::string lexical;
		if (!normalisePath(joined, lexical))
			return IopHost_AccessDenied;
		if (lexical == "/")
			return isInside("/", rootFolder) ? (resolved = "/", 0) : IopHost_AccessDenied;
		const size_t cut = lexical.rfind('/');
		const std::string leaf = lexical.substr(cut + 1);
		const std::string folder = realPath(cut == 0 ? "/" : lexical.substr(0, cut));
		if (folder.empty())
			return resultFromErrno(errno);
		std::string full = folder == "/" ? "/" + leaf : folder + "/" + leaf;
		struct stat st;
		if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
		{
			full = realPath(full);
			if (full.empty())
				return IopHost_AccessDenied; // a link that leads nowhere: creating through it could land anywhere
		}
		if (!isInside(full, rootFolder))
			return IopHost_AccessDenied;
		resolved = full;
		return 0;
	}

	int32_t openHostFile(const std::string& name, uint32_t flags)
	{
		const uint32_t access = flags & IopOpen_AccessMask;
		const bool writes = access == IopOpen_WriteOnly || access == IopOpen_ReadWrite || (flags & (IopOpen_Create | IopOpen_Truncate | IopOpen_Append));
		if (writes && !hostFsSetting())
			return IopHost_AccessDenied;

		std::string path;
		if (const int32_t refused = resolveHostPath(name, path))
			return refused;

		int hostFlags = access == IopOpen_WriteOnly ? O_WRONLY : access == IopOpen_ReadWrite ? O_RDWR
																							 : O_RDONLY;
		if (flags & IopOpen_Append)
			hostFlags |= O_APPEND;
		if (flags & IopOpen_Create)
			hostFlags |= O_CREAT;
		if (flags & IopOpen_Truncate)
			hostFlags |= O_TRUNC;
		// Without blocking: a FIFO or a device inside the root must not hold
		// the core thread; only regular files are served.
		const int fd = ::open(path.c_str(), hostFlags | O_CLOEXEC | O_NOFOLLOW | O_LARGEFILE | O_NONBLOCK, 0666);
		if (fd < 0)
			return resultFromErrno(errno);
		struct stat st = {};
		if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		{
			const bool folder = S_ISDIR(st.st_mode);
			::close(fd);
			return folder ? IopHost_IsDirectory : IopHost_AccessDenied;
		}

		std::unique_ptr<IopHostFile> file(new (std::nothrow) IopHostFile(fd));
		if (!file)
		{
			::close(fd);
			return IopHost_OutOfMemory;
		}
		for (unsigned i = 0; i < IopHostSlotCount; ++i)
		{
			if (!slots[i])
			{
				slots[i] = std::move(file);
				++usedSlots;
				return IopHostFirstDescriptor + int32_t(i);
			}
		}
		return IopHost_TooManyFiles; // the file closes with its object
	}

	IopHostFile* fileOf(uint32_t descriptor)
	{
		const uint32_t slot = descriptor - uint32_t(IopHostFirstDescriptor);
		return slot < IopHostSlotCount ? slots[slot].get() : nullptr;
	}

	// Physical IOP RAM address of a host pointer, or -1 when it is not RAM.
	int64_t ramAddressOf(const uint8_t* p)
	{
		const uint8_t* base = iopMem ? iopMem->Main : nullptr;
		return base && p >= base && p < base + IopRamSize ? int64_t(p - base) : -1;
	}
} // namespace

void iopHleSetElfPath(const char* elfPath)
{
	const std::string path = elfPath ? elfPath : "";
	if (DevConsoleEnabled)
		DevConsole.WriteLn("HLE Host: Will load ELF: %s\n", path.c_str());
	const size_t slash = path.find_last_of("/\\");
	if (slash != std::string::npos)
	{
		hostRoot = path.substr(0, slash + 1);
		Console.WriteLn("HLE Host: Set 'host:' root path to: %s\n", hostRoot.c_str());
		return;
	}
	Console.WriteLn("HLE Notice: ELF does not have a path.\n");
	char cwd[CwdLimit + 1] = {};
	if (!::getcwd(cwd, sizeof(cwd)))
		cwd[0] = 0;
	std::string folder(cwd);
	if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
		folder.pop_back();
	hostRoot = folder + "/host/";
}

const std::string& iopHostRoot()
{
	return hostRoot;
}

void iopHostReset()
{
	for (std::unique_ptr<IopHostFile>& file : slots)
		file.reset();
	usedSlots = 0;
}

unsigned iopHostOpenCount()
{
	return usedSlots;
}

int iopHostOpen()
{
	const uint32_t addr = reg(RegA0);
	const char* p = static_cast<const char*>(iopMemReadPtr(addr));
	if (!p)
		return 0;
	const size_t span = iopMemReadSpan(addr);
	const size_t length = strnlen(p, span);
	const std::string path(p, length);
	const size_t nameStart = hostPrefixEnd(path);
	if (nameStart == std::string::npos || !hostPathsServed())
		return 0;
	if (usedSlots >= IopHostSlotCount)
		return served(IopHost_TooManyFiles);
	if (length == span)
		return served(IopHost_Error); // the name runs to the end of memory without its end
	return served(openHostFile(path.substr(nameStart), reg(RegA1)));
}

int iopHostClose()
{
	const uint32_t slot = reg(RegA0) - uint32_t(IopHostFirstDescriptor);
	if (!fileOf(reg(RegA0)))
		return 0;
	slots[slot]->close();
	slots[slot].reset();
	--usedSlots;
	return served(0);
}

int iopHostRead()
{
	IopHostFile* file = fileOf(reg(RegA0));
	const uint32_t addr = reg(RegA1);
	uint8_t* dest = static_cast<uint8_t*>(iopMemWritePtr(addr));
	if (!file || !dest)
		return 0;
	// File bytes land in RAM only, never over the hardware registers or
	// the other memory of the map.
	const int64_t ram = ramAddressOf(dest);
	if (ram < 0)
		return served(IopHost_Error);
	const size_t count = std::min(reg(RegA2), iopMemWriteSpan(addr));

	// Through a host buffer, as the guest's memory may be protected against the kernel.
	std::vector<uint8_t> bounce(std::min(count, BounceSize));
	size_t done = 0;
	int32_t result = 0;
	while (done < count)
	{
		const int32_t n = file->read(bounce.data(), std::min(count - done, bounce.size()));
		if (n < 0)
		{
			result = done ? 0 : n;
			break;
		}
		std::memcpy(dest + done, bounce.data(), size_t(n));
		done += size_t(n);
		if (size_t(n) < bounce.size())
			break;
	}
	if (done)
	{
		iopMemRamWritten(uint32_t(ram), uint32_t(done));
		result = int32_t(done);
	}
	return served(result);
}

int iopHostWrite()
{
	IopHostFile* file = fileOf(reg(RegA0));
	const uint32_t addr = reg(RegA1);
	const uint8_t* src = static_cast<const uint8_t*>(iopMemReadPtr(addr));
	if (!file || !src)
		return 0;
	const size_t count = std::min(reg(RegA2), iopMemReadSpan(addr));
	std::vector<uint8_t> bounce(src, src + count);
	return served(file->write(bounce.data(), bounce.size()));
}

int iopHostLseek()
{
	IopHostFile* file = fileOf(reg(RegA0));
	if (!file)
		return 0;
	return served(file->lseek(int32_t(reg(RegA1)), reg(RegA2)));
}
