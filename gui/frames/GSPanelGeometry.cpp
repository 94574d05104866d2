/*
 * Computes the panel's rectangle from the client size and the window options alone, in this order:
 * fit to the aspect ratio, zoom, stretch, centre, offset.
 */
#include "gui/frames/GSPanelGeometry.h"

#include "gui/app/AppConfig.h"

#include <algorithm>

bool ComputeGsPanelRect(const wxSize& client, const GSWindowOptions& options, wxRect& rect)
{
	if (client.GetWidth() <= 0 || client.GetHeight() <= 0)
		return false;

	int w = client.GetWidth();
	int h = client.GetHeight();
	const double clientRatio = static_cast<double>(w) / h;

	double targetRatio = clientRatio;
	if (options.AspectRatio == AspectRatio_4_3)
		targetRatio = 4.0 / 3.0;
	else if (options.AspectRatio == AspectRatio_16_9)
		targetRatio = 16.0 / 9.0;

	// A 1920x1080 area at 4:3 gives q = 0.75, so the width shrinks to 1440 and the height stays.
	const double q = targetRatio / clientRatio;
	if (q < 1.0)
		w = static_cast<int>(w * q + 0.5);
	else if (q > 1.0)
		h = static_cast<int>(h / q + 0.5);

	// The zoom, stretch and offsets are figured in single precision, so the
	// sizes come out the same on every host.
	float zoom = options.Zoom.ToFloat() / 100.0f;
	// For that q the factor is 1/0.75, giving 1920x1440 at a stretch of 100 and y = -180.
	if (zoom == 0.0f)
		zoom = static_cast<float>(std::max(q, 1.0 / q));
	const float stretch = options.VerticalStretch.ToFloat() / 100.0f;

	const int width = static_cast<int>(w * zoom);
	const int height = static_cast<int>(h * zoom * stretch);

	const int x = (client.GetWidth() - width) / 2;
	const int y = (client.GetHeight() - height) / 2;
	// Offsets count in hundredths of the smaller side.
	const float unit = std::min(width, height) * 0.01f;
	rect = wxRect(static_cast<int>(x + options.OffsetX.ToFloat() * unit),
		static_cast<int>(y + options.OffsetY.ToFloat() * unit), width, height);
	return true;
}
