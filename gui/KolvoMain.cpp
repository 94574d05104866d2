// Program entry. "--version" is answered before the toolkit opens a display,
// so it works without one; everything else is the application's.
#include "gui/app/App.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	for (int i = 1; i < argc; ++i)
	{
		if (std::strcmp(argv[i], "--version") == 0)
		{
			std::printf("KOLVO %d.%d.%d\n", KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH);
			return 0;
		}
	}
	wxApp::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "kolvo");
	// wxEntry takes the application object set here and deletes it at the end.
	wxApp::SetInstance(new KolvoApp);
	return wxEntry(argc, argv);
}
