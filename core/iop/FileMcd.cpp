/*
 * Keeps the guest's memory cards in host files and offers them to the plug-in host through a table
 * of functions. The table's entries turn a port and multitap slot into one slot index and pass the
 * call to the instance's FileMemoryCard. Open decides for each slot whether a card file is usable;
 * a descriptor of 0 or more marks the slot as present, and the other operations test for that.
 * Reads, saves and erases seek past a possible file header, and the writing ones first fetch the
 * old bytes so that a failed write can be undone. The settings provider has to be set before Open,
 * or all slots stay empty.
 */
#include "iop/FileMcd.h"

#include "pluginhost/PluginApi.h"
#include "settings/Config.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/HostFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>

IMcdSettingsProvider* mcdSettingsProvider = nullptr;

namespace
{
	constexpr unsigned NewCardMB = 8;
	constexpr uint32_t Ps1ChecksumChunk = 0x8400;
	const wxChar* const MessageTitle = L"KOLVO Message";

	void alertToConsole(const wxString& title, const wxString& message)
	{
		Console.Error(L"%s: %s", (title).wc_str(), (message).wc_str());
	}

	// Whether a card file of this length is one of the card formats.
	bool isKnownCardLength(uint64_t length)
	{
		// Accepts a PS1 card, with or without one of the two known headers, or a PS2 card of 8,
		// 16, 32 or 64 MB.
		if (length == Ps1CardSize || FileMcdHeaderShift(length) != 0)
			return true;
		for (uint64_t mb : {8u, 16u, 32u, 64u})
			if (length == mb * McdBytesPerMB)
				return true;
		return false;
	}

	bool isPs1Length(uint64_t length) { return length == Ps1CardSize || FileMcdHeaderShift(length) != 0; }

	// The whole of `size` bytes at the file's position; false on any shortfall.
	bool readAll(int fd, uint8_t* dest, size_t size)
	{
		size_t done = 0;
		while (done < size)
		{
			// May return fewer bytes than asked or be interrupted by a signal, hence the loop. A
			// result of 0 is the end of the file and counts as a shortfall.
			const ssize_t n = ::read(fd, dest + done, size - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			done += size_t(n);
		}
		return true;
	}

	// The bytes written at the file's position before the first failure.
	size_t writeSome(int fd, const uint8_t* src, size_t size)
	{
		size_t done = 0;
		while (done < size)
		{
			const ssize_t n = ::write(fd, src + done, size - done);
			if (n < 0 && errno == EINTR)
				continue;
			// Stops without an error of its own: the caller compares the count with the size, and
			// WriteKeepingOld uses it to restore just that part.
			if (n <= 0)
				break;
			done += size_t(n);
		}
		return done;
	}

	bool writeAll(int fd, const uint8_t* src, size_t size) { return writeSome(fd, src, size) == size; }

	uint64_t fileLength(int fd)
	{
		struct stat st;
		// A failed query gives 0, which is no known card length, so Open refuses such a file.
		return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
	}

	std::string fileNameOf(const std::string& path)
	{
		const size_t cut = path.find_last_of('/');
		return cut == std::string::npos ? path : path.substr(cut + 1);
	}

	uint64_t xorWords(const uint8_t* data, size_t size)
	{
		uint64_t x = 0;
		// A tail of fewer than 8 bytes is left out.
		for (size_t i = 0; i + 8 <= size; i += 8)
		{
			uint64_t word;
			// Copied because the buffer need not be aligned for 64-bit access.
			std::memcpy(&word, data + i, 8);
			x ^= word;
		}
		return x;
	}

	// XOR of the 64-bit words of the whole 0x8400-byte chunks of `length`
	// bytes from the file's position; a short read ends the sum there.
	uint64_t xorOfChunks(int fd, uint64_t length)
	{
		uint64_t x = 0;
		std::vector<uint8_t> chunk(Ps1ChecksumChunk);
		// A last partial chunk is not summed: a length of 0x20000 gives three chunks, and the
		// final 0x7400 bytes are left out.
		for (uint64_t i = 0; i < length / Ps1ChecksumChunk; ++i)
		{
			if (!readAll(fd, chunk.data(), chunk.size()))
				break;
			x ^= xorWords(chunk.data(), chunk.size());
		}
		return x;
	}

	// The plug-in's table entries: the instance, then (port, slot).
	void FileMcdOpen(Component_FileMcd* self, void*)
	{
		self->impl.Open();
		self->IsOpen = true;
	}

	void FileMcdClose(Component_FileMcd* self)
	{
		self->impl.Close();
		self->IsOpen = false;
	}

	bool McdIsPresent(Component_FileMcd* self, uint32_t port, uint32_t slot) { return self->impl.IsPresent(FileMcdConvertToSlot(port, slot)); }
	void McdGetSizeInfo(Component_FileMcd* self, uint32_t port, uint32_t slot, McdSizeInfo* info) { self->impl.GetSizeInfo(FileMcdConvertToSlot(port, slot), *info); }
	bool McdIsPSX(Component_FileMcd* self, uint32_t port, uint32_t slot) { return self->impl.IsPSX(FileMcdConvertToSlot(port, slot)); }
	int McdRead(Component_FileMcd* self, uint32_t port, uint32_t slot, uint8_t* dest, uint32_t address, int size)
	{
		return self->impl.Read(FileMcdConvertToSlot(port, slot), dest, address, size);
	}
	int McdSave(Component_FileMcd* self, uint32_t port, uint32_t slot, const uint8_t* src, uint32_t address, int size)
	{
		return self->impl.Save(FileMcdConvertToSlot(port, slot), src, address, size);
	}
	int McdEraseBlock(Component_FileMcd* self, uint32_t port, uint32_t slot, uint32_t address)
	{
		return self->impl.EraseBlock(FileMcdConvertToSlot(port, slot), address);
	}
	uint64_t McdGetCRC(Component_FileMcd* self, uint32_t port, uint32_t slot) { return self->impl.GetCRC(FileMcdConvertToSlot(port, slot)); }

	const char* McdGetName()
	{
		return "ZuvivEvez Mcd";
	}

	const McdComponentVersion* McdGetVersion()
	{
		static const McdComponentVersion version = {0, 1, 0, 0};
		return &version;
	}

	bool McdIsCompatible(int pluginId)
	{
		return pluginId == PluginId_Mcd;
	}

	Component_FileMcd* McdNewInstance(int pluginId)
	{
		if (pluginId != PluginId_Mcd)
			return nullptr;
		// Does not throw, so running out of memory reaches the host as a null instance. The host
		// hands the instance back through McdDeleteInstance.
		Component_FileMcd* instance = new (std::nothrow) Component_FileMcd;
		if (instance == nullptr)
		{
			Console.Error(L"Allocation failed on Component_FileMcd! (out of memory?)");
			return nullptr;
		}
		// Cleared first, so that an entry not filled below does not hold a stray pointer.
		instance->api = McdPluginApi{};
		instance->api.Open = FileMcdOpen;
		instance->api.Close = FileMcdClose;
		instance->api.IsPresent = McdIsPresent;
		instance->api.GetSizeInfo = McdGetSizeInfo;
		instance->api.IsPSX = McdIsPSX;
		instance->api.Read = McdRead;
		instance->api.Save = McdSave;
		instance->api.EraseBlock = McdEraseBlock;
		instance->api.GetCRC = McdGetCRC;
		return instance;
	}

	void McdDeleteInstance(Component_FileMcd* instance)
	{
		delete instance;
	}

	void McdDoNothing()
	{
	}
} // namespace

// A hook that a user interface can replace; until then alerts go to the console.
void (*mcdShowAlertBox)(const wxString& title, const wxString& message) = alertToConsole;

// The entries are matched by position, so their order has to follow McdComponentTable.
const McdComponentTable FileMcdComponentTable = {
	McdGetName,
	McdGetVersion,
	McdIsCompatible,
	McdNewInstance,
	McdDeleteInstance,
	McdDoNothing,
	McdDoNothing,
};

// --------------------------------------------------------------------------------------
//  Slots and names
// --------------------------------------------------------------------------------------
unsigned FileMcdConvertToSlot(uint32_t port, uint32_t slot)
{
	// The two direct slots are 0 and 1. Multitap slots 1 to 3 become 2 to 4 on port 0 and 5 to 7
	// on port 1, so port 1, slot 2 is 6. FileMcdPortOfSlot and FileMcdMultitapSlotOfSlot undo this
	// and have to change with it.
	if (slot == 0)
		return port;
	return port == 0 ? slot + 1 : slot + 4;
}

unsigned FileMcdPortOfSlot(unsigned slot)
{
	static const unsigned ports[McdSlotCount] = {0, 1, 0, 0, 0, 1, 1, 1};
	// The modulo keeps an index that is too large inside the table.
	return ports[slot % McdSlotCount];
}

unsigned FileMcdMultitapSlotOfSlot(unsigned slot)
{
	return slot < 2 ? 0 : slot < 5 ? slot - 1
								   : slot - 4;
}

bool FileMcdIsMultitapSlot(unsigned slot)
{
	return slot > 1;
}

wxString FileMcdDefaultName(unsigned slot)
{
	// Names count from 1: slot 0 is Mcd001.ps2, and slot 6 is Mcd-Multitap2-Slot03.ps2.
	if (slot < 2)
		return FormatText(L"Mcd%03u.ps2", slot + 1);
	return FormatText(L"Mcd-Multitap%u-Slot%02u.ps2", FileMcdPortOfSlot(slot) + 1, FileMcdMultitapSlotOfSlot(slot) + 1);
}

wxString SlotDisabledText(unsigned slot)
{
	return FormatText(wxGetTranslation(L"The PS2-slot %d has been automatically disabled.  You can correct the problem\nand re-enable it at any time using Config:Memory cards from the main menu.").wc_str(), int(slot));
}

std::pair<bool, wxString> CheckNewMcdFilename(const std::string& folder, const std::string& name, size_t minLength)
{
	namespace fs = std::filesystem;
	if (name.empty() || name.size() < minLength)
		return {false, wxGetTranslation(L"File name empty or too short")};

	fs::path cardFolder = fs::path(folder).lexically_normal();
	if (!cardFolder.has_filename())
		cardFolder = cardFolder.parent_path(); // a trailing "/"
	// Normalising resolves "..", and an absolute name replaces the folder altogether. The parent
	// test then rejects both, as well as a name inside a subfolder.
	const fs::path full = (fs::path(folder) / name).lexically_normal();
	if (full.parent_path() != cardFolder)
		return {false, wxGetTranslation(L"File name outside of required directory")};

	struct stat st;
	// A folder of that name passes this test and is caught by the exclusive creation below.
	if (::stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
		return {false, wxGetTranslation(L"File name already exists")};

	// The file is really created and then removed, since that shows whether the system allows the
	// name. The name is not reserved: it can be taken before the card is made.
	const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (fd < 0)
		return {false, wxGetTranslation(L"The Operating-System prevents this file from being created")};
	::close(fd);
	::unlink(full.c_str());
	return {true, wxGetTranslation(L"[OK - New file name is valid]")};
}

// Does nothing on this host; Open still calls it for each card file it is about to open.
void SetNtfsCompression(const std::string&, bool)
{
}

std::unique_ptr<Exception::BadStream> StreamErrorFromLastError(const std::string& path)
{
	// Taken before anything else, as the calls that follow may change errno.
	const int error = errno;
	const wxString name = wxString::FromUTF8(path.c_str());
	switch (error)
	{
		case ENOENT:
		case ENOTDIR:
			return std::make_unique<Exception::FileNotFound>(name);
		case EMFILE:
		case ENFILE:
		{
			auto e = std::make_unique<Exception::CannotCreateStream>(name);
			e->SetDiagnosticMessage(L"Too many open files");
			return e;
		}
		case EACCES:
		case EPERM:
			return std::make_unique<Exception::AccessDenied>(name);
		case EBADF:
		{
			auto e = std::make_unique<Exception::BadStream>(name);
			e->SetDiagnosticMessage(L"Stream object or handle is invalid");
			return e;
		}
		case ETXTBSY: // a file another program holds: the host's sharing violation
		{
			auto e = std::make_unique<Exception::AccessDenied>(name);
			e->SetDiagnosticMessage(L"Sharing violation");
			return e;
		}
		default:
		{
			auto e = std::make_unique<Exception::BadStream>(name);
			e->SetDiagnosticMessage(wxString::FromUTF8(HostFiles::ErrorText(error).c_str()));
			return e;
		}
	}
}

// --------------------------------------------------------------------------------------
//  Card files
// --------------------------------------------------------------------------------------
uint32_t FileMcdHeaderShift(uint64_t length)
{
	// Both headed formats are 0x20000 bytes of card behind a header of 0x40 or 0xF40 bytes. 0
	// stands for no header.
	return length == 0x20040 ? 64 : length == 0x20F40 ? 3904
													  : 0;
}

bool FileMcdSeek(int fd, uint32_t address)
{
	// Guest addresses count from the end of the header. The sum is made in 64 bits so that a high
	// address cannot wrap round to the start of the file.
	const uint64_t offset = uint64_t(address) + FileMcdHeaderShift(fileLength(fd));
	return ::lseek64(fd, off64_t(offset), SEEK_SET) == off64_t(offset);
}

namespace
{
	// Moves a new card file to its name. A card made for a slot takes only a
	// free name or an empty regular file (the card a failed creation may
	// leave); a card the user makes may replace a regular file. Nothing else
	// the path may name (a device, a FIFO, a folder) is ever replaced.
	bool placeNewCard(const std::string& temp, const std::string& path, bool replaceCard)
	{
		if (replaceCard)
			return !HostFiles::ExistsButNotRegular(path) && ::rename(temp.c_str(), path.c_str()) == 0;
		// The system checks and renames in one step, so a file that appears in the meantime is not
		// overwritten.
		if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
			return true;
		if (errno == EINVAL || errno == ENOSYS)
		{
			// A file system without the no-replace rename: a hard link is as strict.
			if (::link(temp.c_str(), path.c_str()) == 0)
			{
				::unlink(temp.c_str());
				return true;
			}
		}
		struct stat st;
		// errno may come from the rename or from the link. lstat does not follow a symbolic link,
		// so a link at the name is not taken for an empty card.
		if (errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
			return ::rename(temp.c_str(), path.c_str()) == 0;
		return false;
	}

	// Fills the card with 0xFF, the erased state of flash memory, one erase block at a time.
	bool writeErasedCard(const std::string& path, uint32_t sizeInMB, bool replaceCard)
	{
		// Written beside the card and renamed into place whole, so that a card
		// that could not be written leaves no part of itself behind.
		const std::string temp = path + ".new";
		const int fd = HostFiles::CreateExclusive(temp);
		if (fd < 0)
			return false;
		std::vector<uint8_t> erased(McdEraseBlockSize, 0xFF);
		bool ok = true;
		for (uint64_t i = 0; i < uint64_t(sizeInMB) * (McdBytesPerMB / McdEraseBlockSize) && ok; ++i)
			ok = writeAll(fd, erased.data(), erased.size());
		// A write error may show up only at the close, so a failure here also discards the new
		// file.
		if (::close(fd) != 0)
		{
			Console.Error("can't close file '%s'", temp.c_str());
			ok = false;
		}
		if (ok && placeNewCard(temp, path, replaceCard))
			return true;
		::unlink(temp.c_str());
		return false;
	}
} // namespace

// Makes the card for a slot, so it does not replace a file that already holds data.
bool FileMcdCreate(const std::string& path)
{
	Console.WriteLn(L"(FileMcd) Creating new %uMB memory card: %s", NewCardMB, (wxString::FromUTF8(path.c_str())).wc_str());
	return writeErasedCard(path, NewCardMB, false);
}

// Makes a card at the user's request, which may replace an existing regular file.
bool FileMcdWriteErased(const std::string& path, uint32_t sizeInMB)
{
	return writeErasedCard(path, sizeInMB, true);
}

FileMemoryCard::FileMemoryCard()
{
	// Empty slots hold -1, because 0 is a valid descriptor.
	std::fill(std::begin(m_fd), std::end(m_fd), -1);
	std::fill(std::begin(m_length), std::end(m_length), 0);
	std::fill(std::begin(m_chksum), std::end(m_chksum), 0);
	std::fill(std::begin(m_chksumKnown), std::end(m_chksumKnown), false);
	std::fill(std::begin(m_ispsx), std::end(m_ispsx), false);
	std::memset(m_effeffs, 0xFF, sizeof(m_effeffs));
}

FileMemoryCard::~FileMemoryCard()
{
	for (int fd : m_fd)
		if (fd >= 0)
			::close(fd);
}

// Tries the slots one by one; a failure is reported and leaves that slot empty while the others go
// on. Call Close before opening again: a slot that still holds its file makes SlotOfFile report
// that file as taken.
void FileMemoryCard::Open()
{
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		if (FileMcdIsMultitapSlot(slot) && !MultitapEnabled(FileMcdPortOfSlot(slot)))
			continue;

		// Without a provider the path is empty and the slot is switched off below, which is why
		// the provider can be used untested further down.
		const std::string path = mcdSettingsProvider ? mcdSettingsProvider->GetMcdFilePath(slot) : std::string();
		m_filenames[slot] = path;
		std::string shown = fileNameOf(path);
		bool off = false;
		if (shown.empty())
		{
			shown = "[empty filename]";
			off = true;
		}
		if (mcdSettingsProvider && !mcdSettingsProvider->IsMcdEnabled(slot))
		{
			shown = "[disabled]";
			off = true;
		}
		Console.WriteLn(off ? ConsoleColor::Gray : ConsoleColor::Green, L"McdSlot %u: %s", slot, (wxString::FromUTF8(shown.c_str())).wc_str());
		if (off)
			continue;

		const wxString shownPath = wxString::FromUTF8(path.c_str());
		// A device, FIFO, folder or dangling link at the name is no card and is
		// never replaced by one.
		if (HostFiles::ExistsButNotRegular(path))
		{
			Console.Error("(FileMcd) '%s' is not a regular file; it is not used as a memory card.", path.c_str());
			mcdShowAlertBox(MessageTitle, FormatText(wxGetTranslation(L"The memory card path is not a regular file: \n\n%s\n\n").wc_str(), (shownPath).wc_str()) + SlotDisabledText(slot));
			continue;
		}
		struct stat st;
		// A missing or empty file is replaced by a new card; a file with contents goes on to the
		// length test.
		if ((::stat(path.c_str(), &st) != 0 || st.st_size == 0) && !FileMcdCreate(path))
		{
			mcdShowAlertBox(MessageTitle, FormatText(wxGetTranslation(L"Could not create a memory card: \n\n%s\n\n").wc_str(), (shownPath).wc_str()) + SlotDisabledText(slot));
			continue;
		}

		SetNtfsCompression(path, mcdSettingsProvider->McdCompressNTFS());

		const int fd = HostFiles::OpenRegular(path, O_RDWR);
		if (fd < 0)
		{
			// Built first, while errno still belongs to the failed open; the console output could
			// change it.
			const std::unique_ptr<Exception::BadStream> error = StreamErrorFromLastError(path);
			Console.Error("can't open file '%s'", path.c_str());
			Console.Error(error->FormatDiagnosticMessage());
			mcdShowAlertBox(MessageTitle, FormatText(wxGetTranslation(L"Access denied to memory card: \n\n%s\n\n").wc_str(), (shownPath).wc_str()) + SlotDisabledText(slot));
			continue;
		}

		// A file of no card format is not served: a cut or grown card would be
		// read and written at the wrong places.
		const uint64_t length = fileLength(fd);
		if (!isKnownCardLength(length))
		{
			::close(fd);
			Console.Error("(FileMcd) '%s' is no memory card: a card file of %llu bytes has no known format.", path.c_str(), (unsigned long long)length);
			mcdShowAlertBox(MessageTitle, FormatText(wxGetTranslation(L"The memory card file has a size of no known card format (%llu bytes): \n\n%s\n\n").wc_str(), (unsigned long long)length, (shownPath).wc_str()) + SlotDisabledText(slot));
			continue;
		}

		// One writer per card file: a second slot naming the same file
		// would let two cards overwrite each other's saves.
		const int sharing = SlotOfFile(fd);
		if (sharing >= 0)
		{
			::close(fd);
			Console.Error("(FileMcd) '%s' is already the card of slot %d: slot %u is left empty.", path.c_str(), sharing, slot);
			mcdShowAlertBox(MessageTitle, FormatText(wxGetTranslation(L"The memory card file is already in use by another slot: \n\n%s\n\n").wc_str(), (shownPath).wc_str()) + SlotDisabledText(slot));
			continue;
		}

		// The slot becomes present here, after the last check, so the exits above need not undo
		// anything in it.
		m_fd[slot] = fd;
		m_length[slot] = length;
		m_ispsx[slot] = isPs1Length(length);
		m_chkaddr = McdChecksumAddress;
		// The running checksum starts from the card's contents, summed when
		// it is first asked for; it is kept out of the file, whose every byte
		// is the guest's.
		m_chksum[slot] = 0;
		m_chksumKnown[slot] = false;
	}
}

// Compares device and inode numbers, so two paths or hard links that lead to the same file are
// recognised. Returns -1 when no slot holds the file or it cannot be queried.
int FileMemoryCard::SlotOfFile(int fd) const
{
	struct stat mine;
	if (::fstat(fd, &mine) != 0)
		return -1;
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		struct stat other;
		if (m_fd[slot] >= 0 && ::fstat(m_fd[slot], &other) == 0 && other.st_dev == mine.st_dev && other.st_ino == mine.st_ino)
			return int(slot);
	}
	return -1;
}

void FileMemoryCard::Close()
{
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		if (m_fd[slot] < 0)
			continue;
		if (::close(m_fd[slot]) != 0)
			Console.Error("can't close file '%s'", m_filenames[slot].c_str());
		// Cleared even after a failed close: Linux has released the descriptor by then, and
		// closing it again could hit another file.
		m_fd[slot] = -1;
	}
}

bool FileMemoryCard::IsPresent(unsigned slot) const
{
	return slot < McdSlotCount && m_fd[slot] >= 0;
}

void FileMemoryCard::GetSizeInfo(unsigned slot, McdSizeInfo& info) const
{
	info.SectorSize = 512;
	info.EraseBlockSizeInSectors = 16;
	// An empty slot reports 0x4000 sectors of 512 bytes, the size of an 8 MB card.
	info.McdSizeInSectors = IsPresent(slot) ? uint32_t(m_length[slot] / McdPageSize) : 0x4000;
	const uint32_t n = info.McdSizeInSectors;
	// 0x12 is the XOR of the bytes of the two fixed fields, 0x02 from 512 and 0x10 from 16. For
	// 0x4000 sectors the result is 0x12 ^ 0x40 = 0x52.
	info.Xor = uint8_t(0x12 ^ n ^ (n >> 8) ^ (n >> 16) ^ (n >> 24));
}

bool FileMemoryCard::IsPSX(unsigned slot) const
{
	return slot < McdSlotCount && m_ispsx[slot];
}

bool FileMemoryCard::Fits(unsigned slot, uint32_t address, uint64_t size) const
{
	// The slot has to be a valid index. In a 0x20040-byte file, address 0x1FF80 with size 0x80
	// just fits: 0x1FF80 + 0x40 + 0x80 = 0x20040.
	return uint64_t(address) + FileMcdHeaderShift(m_length[slot]) + size <= m_length[slot];
}

// An empty slot reads as zeros and reports success. On a present card the result is 1 as soon as
// one byte came from the file, and 0 when the address lies at or past its end.
int FileMemoryCard::Read(unsigned slot, uint8_t* dest, uint32_t address, int size)
{
	if (size <= 0)
		return 0;
	if (!IsPresent(slot))
	{
		if (DevConsoleEnabled)
			DevConsole.Error("(FileMcd) Ignoring attempted read from disabled slot.");
		std::memset(dest, 0, size_t(size));
		return 1;
	}
	if (!FileMcdSeek(m_fd[slot], address))
		return 0;
	// Whatever lies beyond the end of the card reads as zeros.
	size_t done = 0;
	while (done < size_t(size))
	{
		const ssize_t n = ::read(m_fd[slot], dest + done, size_t(size) - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += size_t(n);
	}
	std::memset(dest + done, 0, size_t(size) - done);
	return done > 0;
}

// `old` has to hold the bytes now at the address, `size` of them. Returns true only when all the
// data was written; otherwise it tries to put back the part that was overwritten.
bool FileMemoryCard::WriteKeepingOld(unsigned slot, const uint8_t* data, const uint8_t* old, uint32_t address, int size)
{
	const int fd = m_fd[slot];
	if (!FileMcdSeek(fd, address))
		return false;
	const size_t written = writeSome(fd, data, size_t(size));
	if (written == size_t(size))
		return true;
	// Only the part that reached the file needs its old bytes back.
	const int error = errno;
	const bool restored = written == 0 || (FileMcdSeek(fd, address) && writeAll(fd, old, written));
	// Put back because restoring may have changed errno, from which the message below is made.
	errno = error;
	Console.Error(L"(FileMcd) A write to the memory card failed (%s); %s: '%s'", (StreamErrorFromLastError(m_filenames[slot])->FormatDiagnosticMessage()).wc_str(),
		restored ? L"the card holds its former data" : L"the card may hold part of the write", (wxString::FromUTF8(m_filenames[slot].c_str())).wc_str());
	return false;
}

// A save to an empty slot reports success and does nothing. One that would pass the end of the
// card is refused whole, before a byte is written.
int FileMemoryCard::Save(unsigned slot, const uint8_t* src, uint32_t address, int size)
{
	if (!IsPresent(slot))
	{
		if (DevConsoleEnabled)
			DevConsole.Error("(FileMcd) Ignoring attempted save/write to disabled slot.");
		return 1;
	}
	if (size <= 0)
		return 0;
	if (!Fits(slot, address, uint64_t(size)))
	{
		if (DevConsoleEnabled)
			DevConsole.Error("(FileMcd) Ignoring a write past the end of the card. (%d) [%08X]", int(slot), address);
		return 0;
	}

	// The bytes there now, to be put back should the write fail.
	std::vector<uint8_t> old(static_cast<size_t>(size));
	if (!FileMcdSeek(m_fd[slot], address) || !readAll(m_fd[slot], old.data(), old.size()))
		return 0;

	const uint8_t* data = src;
	// PS1 cards take the new bytes as they are.
	if (!m_ispsx[slot])
	{
		// Flash memory: a write can only clear bits.
		if (m_currentdata.size() < size_t(size))
			m_currentdata.resize(size_t(size));
		bool uncleared = false;
		for (int i = 0; i < size; ++i)
		{
			// Old 0xF0 with new 0x3C stores 0x30. The result differs from what was asked, so the
			// warning below is given; the write goes ahead.
			m_currentdata[i] = uint8_t(old[i] & src[i]);
			uncleared |= m_currentdata[i] != src[i];
		}
		if (uncleared)
			Console.WriteLn("(FileMcd) Warning: writing to uncleared data. (%d) [%08X]", int(slot), address);
		if (address == m_chkaddr)
			Console.WriteLn("(FileMcd) Warning: checksum sector overwritten. (%d)", int(slot));
		data = m_currentdata.data();
	}

	if (!WriteKeepingOld(slot, data, old.data(), address, size))
		return 0;
	// Before the first GetCRC there is nothing to update, as that call sums the file with this
	// save already in it.
	if (!m_ispsx[slot] && m_chksumKnown[slot])
		m_chksum[slot] ^= xorWords(data, size_t(size));
	return 1;
}

// Fills one erase block with 0xFF from the address as given, which is not rounded down to the
// start of a block. Results follow Save, including success for an empty slot.
int FileMemoryCard::EraseBlock(unsigned slot, uint32_t address)
{
	if (!IsPresent(slot))
	{
		if (DevConsoleEnabled)
			DevConsole.Error("MemoryCard: Ignoring erase for disabled slot.");
		return 1;
	}
	if (!Fits(slot, address, sizeof(m_effeffs)))
	{
		if (DevConsoleEnabled)
			DevConsole.Error("(FileMcd) Ignoring an erase past the end of the card. (%d) [%08X]", int(slot), address);
		return 0;
	}
	std::vector<uint8_t> old(sizeof(m_effeffs));
	if (!FileMcdSeek(m_fd[slot], address) || !readAll(m_fd[slot], old.data(), old.size()))
		return 0;
	return WriteKeepingOld(slot, m_effeffs, old.data(), address, int(sizeof(m_effeffs)));
}

// A PS2 card is summed from the file once and then answered from the running value; a PS1 card is
// read again on each call. An empty slot gives 0.
uint64_t FileMemoryCard::GetCRC(unsigned slot)
{
	if (!IsPresent(slot))
		return 0;
	// If the seek fails the sum stays unknown, so the next call tries again.
	if (!m_ispsx[slot] && !m_chksumKnown[slot] && ::lseek64(m_fd[slot], 0, SEEK_SET) == 0)
	{
		m_chksum[slot] = xorOfChunks(m_fd[slot], m_length[slot]);
		m_chksumKnown[slot] = true;
	}
	if (!m_ispsx[slot])
		return m_chksum[slot];
	if (!FileMcdSeek(m_fd[slot], 0))
		return 0;
	return xorOfChunks(m_fd[slot], m_length[slot]);
}
