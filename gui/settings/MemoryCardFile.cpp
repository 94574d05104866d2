/*
 * Creates a card file through FileMcdWriteErased, logs the attempt and any failure, and supplies
 * the explanatory text on NTFS compression.
 */
#include "gui/settings/MemoryCardFile.h"

#include "iop/FileMcd.h"

#include "Utilities/Console.h"

#include <wx/intl.h>

bool CreateMemoryCardFile(const wxString& fullPath, uint32_t sizeInMB)
{
	Console.WriteLn(L"(FileMcd) Creating new %uMB memory card: '%s'", sizeInMB, fullPath.wc_str());
	// The path is passed as UTF-8 here, unlike the wide text in the log.
	if (FileMcdWriteErased(std::string(fullPath.utf8_str()), sizeInMB))
		return true;
	Console.Error(L"(FileMcd) Could not create the memory card '%s'.", fullPath.wc_str());
	return false;
}

wxString GetMcdNtfsCompressionText()
{
	return _("NTFS compression is built-in, fast, and completely reliable; and typically compresses memory cards very well (this option is highly recommended).");
}
