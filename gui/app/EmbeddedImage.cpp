/*
 * Keeps a table of the compiled-in image files and decodes them on demand. An EmbeddedImage holds
 * one decoded picture: every accessor that returns pixels goes through Decode first, which does
 * nothing once the picture is valid. Rescale replaces that held picture, so it changes what later
 * Get, Scale and GetIcon calls start from.
 */
#include "gui/app/EmbeddedImage.h"

#include <wx/mstream.h>

// The arrays are written by cmake/EmbedFiles.cmake from gui/app/images.
#define KV_EMBEDDED_FILE(stem) \
	extern const unsigned char kvEmbedded_##stem[]; \
	extern const size_t kvEmbedded_##stem##_size;
// The arrays are declared without a bound, so sizeof cannot give their length and each comes with
// a size symbol. A new image needs a line here, an enumerator and a table row at the matching
// place.
KV_EMBEDDED_FILE(AppIcon16)
KV_EMBEDDED_FILE(AppIcon32)
KV_EMBEDDED_FILE(AppIcon64)
KV_EMBEDDED_FILE(BackgroundLogo)
KV_EMBEDDED_FILE(ConfigIcon_Paths)
KV_EMBEDDED_FILE(ConfigIcon_Plugins)
KV_EMBEDDED_FILE(ConfigIcon_Gamefixes)
KV_EMBEDDED_FILE(ConfigIcon_Speedhacks)
KV_EMBEDDED_FILE(ConfigIcon_MemoryCard)
KV_EMBEDDED_FILE(ConfigIcon_Video)
KV_EMBEDDED_FILE(ConfigIcon_Cpu)
KV_EMBEDDED_FILE(ConfigIcon_Appearance)
KV_EMBEDDED_FILE(AboutLogo)
KV_EMBEDDED_FILE(ScreenshotButtonIcon)
#undef KV_EMBEDDED_FILE

namespace
{
#define KV_FILE(stem) kvEmbedded_##stem, kvEmbedded_##stem##_size
	// In the order of EmbeddedImageId.
	const EmbeddedImageFile EmbeddedImageFiles[EmbeddedImage_Count] = {
		{KV_FILE(AppIcon16), wxBITMAP_TYPE_PNG, 16, 16, nullptr},
		{KV_FILE(AppIcon32), wxBITMAP_TYPE_PNG, 32, 32, nullptr},
		{KV_FILE(AppIcon64), wxBITMAP_TYPE_PNG, 64, 64, nullptr},
		{KV_FILE(BackgroundLogo), wxBITMAP_TYPE_PNG, 380, 180, L"BackgroundLogo"},
		{KV_FILE(ConfigIcon_Paths), wxBITMAP_TYPE_PNG, 128, 128, L"ConfigIcon_Paths"},
		{KV_FILE(ConfigIcon_Plugins), wxBITMAP_TYPE_PNG, 128, 128, L"ConfigIcon_Plugins"},
		{KV_FILE(ConfigIcon_Gamefixes), wxBITMAP_TYPE_PNG, 128, 128, L"ConfigIcon_Gamefixes"},
		{KV_FILE(ConfigIcon_Speedhacks), wxBITMAP_TYPE_PNG, 106, 106, L"ConfigIcon_Speedhacks"},
		{KV_FILE(ConfigIcon_MemoryCard), wxBITMAP_TYPE_PNG, 128, 128, L"ConfigIcon_MemoryCard"},
		{KV_FILE(ConfigIcon_Video), wxBITMAP_TYPE_PNG, 256, 256, L"ConfigIcon_Video"},
		{KV_FILE(ConfigIcon_Cpu), wxBITMAP_TYPE_PNG, 256, 256, L"ConfigIcon_Cpu"},
		{KV_FILE(ConfigIcon_Appearance), wxBITMAP_TYPE_PNG, 128, 128, L"ConfigIcon_Appearance"},
		{KV_FILE(AboutLogo), wxBITMAP_TYPE_JPEG, 380, 180, nullptr},
		{KV_FILE(ScreenshotButtonIcon), wxBITMAP_TYPE_PNG, 24, 18, nullptr},
	};
#undef KV_FILE

	wxImage ScaledTo(const wxImage& image, int width, int height)
	{
		return image.Scale(width, height, wxIMAGE_QUALITY_HIGH);
	}
} // namespace

// Indexes the table unchecked: the id must be below EmbeddedImage_Count.
const EmbeddedImageFile& GetEmbeddedImageFile(EmbeddedImageId id) { return EmbeddedImageFiles[id]; }

void AddImageHandlers()
{
	// Looking first avoids registering a second handler for the same type; wxImage takes ownership
	// of those added.
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
		wxImage::AddHandler(new wxPNGHandler);
	if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
		wxImage::AddHandler(new wxJPEGHandler);
}

EmbeddedImage::EmbeddedImage(EmbeddedImageId id, int width, int height)
	: m_id(id)
	, m_width(width)
	, m_height(height)
{}

void EmbeddedImage::Decode()
{
	// A failed decode leaves the image invalid, so the next call tries again.
	if (m_image.IsOk())
		return;
	const EmbeddedImageFile& file = GetFile();
	AddImageHandlers();
	wxMemoryInputStream stream(file.bytes, file.size);
	m_image.LoadFile(stream, file.format);
	// Scaling needs both sizes: the 106 by 106 Speedhacks icon asked for at 128 by 128 is
	// enlarged, but 128 by -1 leaves it at 106 by 106.
	if (m_image.IsOk() && m_width != -1 && m_height != -1 &&
		(m_image.GetWidth() != m_width || m_image.GetHeight() != m_height))
		m_image = ScaledTo(m_image, m_width, m_height);
}

const wxImage& EmbeddedImage::Get()
{
	Decode();
	return m_image;
}

wxImage EmbeddedImage::Rescale(int width, int height)
{
	Decode();
	// The former pixels are lost: after a reduction from 128 to 32, going back to 128 only
	// enlarges the 32-pixel picture.
	if (m_image.IsOk() && (m_image.GetWidth() != width || m_image.GetHeight() != height))
		m_image = ScaledTo(m_image, width, height);
	return m_image;
}

wxImage EmbeddedImage::Scale(int width, int height)
{
	Decode();
	if (!m_image.IsOk() || (m_image.GetWidth() == width && m_image.GetHeight() == height))
		return m_image;
	return ScaledTo(m_image, width, height);
}

wxIcon EmbeddedImage::GetIcon()
{
	wxIcon icon;
	icon.CopyFromBitmap(wxBitmap(Get()));
	return icon;
}
