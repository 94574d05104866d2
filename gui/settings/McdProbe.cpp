#include "gui/settings/McdProbe.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"

#include <wx/ffile.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
	// Compared without a terminating zero.
	const char FormatText[] = "Sony PS2 Memory Card Format";
	constexpr size_t FormatTextLength = sizeof(FormatText) - 1;
	static_assert(FormatTextLength == 27, "the format text is 27 characters");

	// The creation time where the file system records one (the birth time),
	// else the last-write time; both invalid when the file cannot be asked.
	void ReadFileTimes(const wxString& path, wxDateTime& created, wxDateTime& modified)
	{
		created = wxDateTime();
		modified = wxDateTime();
		struct statx info;
		if (statx(AT_FDCWD, path.fn_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
			return;
		const auto toDate = [](const struct statx_timestamp& stamp) {
			return wxDateTime(wxLongLong(int64_t(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000));
		};
		if (info.stx_mask & STATX_MTIME)
			modified = toDate(info.stx_mtime);
		created = (info.stx_mask & STATX_BTIME) ? toDate(info.stx_btime) : modified;
	}
} // namespace

bool HasCardFormatSignature(wxFFile& file)
{
	char head[FormatTextLength] = {};
	const size_t got = file.Read(head, sizeof(head));
	if (got == FormatTextLength && std::memcmp(head, FormatText, FormatTextLength) == 0)
		return true;
	return got >= 2 && head[0] == 'M' && head[1] == 'C';
}

bool ProbeCardFile(McdListItem& entry, const wxFileName& filename, const wxDirName& folder)
{
	entry.IsFormatted = false;
	entry.IsPresent = false;

	const wxString path = filename.GetFullPath();
	// A folder of the card's name is no card.
	if (!wxFileName::FileExists(path))
		return false;

	// Binary: the format text is compared byte for byte.
	wxFFile file(HostFiles::OpenRegularFile(std::string(path.fn_str())));
	if (!file.IsOpened())
		return false;

	const wxFileOffset length = file.Length();
	if (length < 0 || (uint64_t(length) < McdProbeMinLength && uint64_t(length) != McdProbePs1Length))
	{
		Console.Warning(wxT("... MemoryCard appears to be truncated.  Ignoring."));
		return false;
	}

	entry.IsPresent = true;
	entry.Filename = filename;
	if (path == folder.Combine(wxFileName(filename.GetFullName())).GetFullPath())
		entry.Filename = wxFileName(filename.GetFullName());

	entry.IsPSX = uint64_t(length) == McdProbePs1Length;
	entry.SizeInMB = entry.IsPSX ? 1 : uint32_t(uint64_t(length) / McdProbeBytesPerMB);
	entry.IsFormatted = HasCardFormatSignature(file);
	ReadFileTimes(path, entry.DateCreated, entry.DateModified);
	return true;
}
