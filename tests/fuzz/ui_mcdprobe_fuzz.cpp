// Memory-card files as the card manager probes them: any bytes as the start
// of a file of one of the lengths around the accepted ones (or of its own
// length), probed for a card entry twice, as the manager's refreshes do.
//
// Input: byte 0 picks the file length; the rest are the file's first bytes.

#include "gui/settings/McdProbe.h"

#include "fuzz/FuzzInputFile.h"

#include <wx/log.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::string path = KvFuzz::Folder().File("card.ps2");
	static const wxDirName folder(wxString::FromUTF8(KvFuzz::Folder().File("").c_str()));
	if (size < 1)
		return 0;

	const uint64_t lengths[] = {McdProbePs1Length, McdProbePs1Length - 1, McdProbeMinLength, McdProbeMinLength - 1, size - 1};
	const uint64_t length = lengths[data[0] % 5];
	KvFuzz::InputFolder::WriteTo(path, data + 1, size_t(std::min<uint64_t>(size - 1, length)));
	if (::truncate(path.c_str(), off_t(length)) != 0)
		return 0;

	wxLogNull quiet;
	McdListItem entry;
	const wxFileName file(wxString::FromUTF8(path.c_str()));
	for (int pass = 0; pass < 2; ++pass)
	{
		const bool accepted = ProbeCardFile(entry, file, folder);
		// An accepted card is one of the lengths, recorded by its bare name.
		if (accepted != (length >= McdProbeMinLength || length == McdProbePs1Length) || entry.IsPresent != accepted)
			__builtin_trap();
		if (accepted && (entry.Filename.GetFullPath() != wxT("card.ps2") || entry.SizeInMB != (entry.IsPSX ? 1 : length / McdProbeBytesPerMB)))
			__builtin_trap();
	}
	return 0;
}
