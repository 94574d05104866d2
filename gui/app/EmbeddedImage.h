#pragma once

// The images compiled into the program (application icons, the main window's
// logo, the settings-page icons, the About picture, the screenshot button's
// camera), decoded on first use through the toolkit's image handlers.

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <cstddef>

enum EmbeddedImageId
{
	EmbeddedImage_AppIcon16,
	EmbeddedImage_AppIcon32,
	EmbeddedImage_AppIcon64,
	EmbeddedImage_BackgroundLogo,
	EmbeddedImage_ConfigIcon_Paths,
	EmbeddedImage_ConfigIcon_Plugins,
	EmbeddedImage_ConfigIcon_Gamefixes,
	EmbeddedImage_ConfigIcon_Speedhacks,
	EmbeddedImage_ConfigIcon_MemoryCard,
	EmbeddedImage_ConfigIcon_Video,
	EmbeddedImage_ConfigIcon_Cpu,
	EmbeddedImage_ConfigIcon_Appearance,
	EmbeddedImage_AboutLogo,
	EmbeddedImage_ScreenshotButtonIcon,
	EmbeddedImage_Count,
};

// One compiled-in image file.
struct EmbeddedImageFile
{
	const unsigned char* bytes;
	size_t size;
	wxBitmapType format;
	int width, height;       // its own size
	const wxChar* themeName; // the base name a theme folder may replace it with; null: none
};

const EmbeddedImageFile& GetEmbeddedImageFile(EmbeddedImageId id);

// The PNG and JPEG handlers the images and the theme files need, unless the
// program installed them already.
void AddImageHandlers();

class EmbeddedImage
{
public:
	// A requested width and height of -1 keep the image's own size.
	explicit EmbeddedImage(EmbeddedImageId id, int width = -1, int height = -1);

	EmbeddedImageId GetId() const { return m_id; }
	const EmbeddedImageFile& GetFile() const { return GetEmbeddedImageFile(m_id); }

	// Decoded (and scaled to the requested size) on first use.
	const wxImage& Get();
	// Scales the held image itself to the size; answers a copy.
	wxImage Rescale(int width, int height);
	// A scaled copy; the held image stays as it is.
	wxImage Scale(int width, int height);
	wxIcon GetIcon();

private:
	void Decode();

	EmbeddedImageId m_id;
	int m_width, m_height;
	wxImage m_image;
};
