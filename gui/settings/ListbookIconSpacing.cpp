/*
 * Works out the icon spacing for a settings list book from its width, page count and icon size.
 */
#include "gui/settings/ListbookIconSpacing.h"

#include "gui/app/AppConfig.h"

#include <cstdint>

#include <wx/listbook.h>

wxSize ComputeListbookIconSpacing(unsigned width, size_t pageCount, int imageSize)
{
	if (pageCount == 0)
		return wxSize(0, 0);
	// The early return above prevents a division by zero. Five pages in 400 give 76.
	const uint16_t horizontal = uint16_t(width / unsigned(pageCount) - 4);
	return wxSize(horizontal, imageSize + 32);
}

wxSize UpdateListbookIconSpacing(wxListbook* book, int width)
{
	if (!book)
		return wxSize(0, 0);
	return ComputeListbookIconSpacing(unsigned(width), book->GetPageCount(), g_AppConfig->Listbook_ImageSize);
}
