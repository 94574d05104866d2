#pragma once

// The demo program as the end-to-end tests boot it: the built ELF, the lines
// it prints, and a disc image whose SYSTEM.CNF boots it under a serial
// ("SLUS_200.01", which the game database knows as "SLUS-20001").

#include "support/IsoImageBuilder.h"
#include "support/TempDir.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <string>
#include <vector>

namespace KvTest
{
	inline std::string DemoElfPath() { return GuestRomsFolder() + "/demo.elf"; }

	// The beginnings of the demo's console lines, in the order it prints them.
	const char* const DemoLines[] = {"Hello from the KOLVO demo ROM\n", "EE PRId: 0x",
		"Primes below 100: 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79 83 89 97\n", "That makes 25 primes.\n"};
	const char* const DemoLastLine = "That makes 25 primes.";

	// build/bin/kolvo on the settings with these further arguments, waited
	// for until the demo's last line reaches the log file.
	inline KolvoRun DemoRun(const ScratchSettings& settings, const std::vector<std::string>& args)
	{
		KolvoRun run;
		run.args = {settings.CfgPathArg()};
		run.args.insert(run.args.end(), args.begin(), args.end());
		run.waitForLine = DemoLastLine;
		run.watchFile = settings.LogFile();
		run.waitTimeoutMs = 60000;
		return run;
	}

	// Whether every demo line is in text, in order (line ends "\n" or "\r\n").
	inline bool HasDemoLinesInOrder(std::string text)
	{
		for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
			text.erase(at, 1);
		size_t from = 0;
		for (const char* line : DemoLines)
		{
			const size_t at = text.find(line, from);
			if (at == std::string::npos)
				return false;
			from = at + 1;
		}
		return true;
	}

	const char* const DemoDiscSerial = "SLUS-20001";

	// Writes the image into dir under name; answers its path.
	inline std::string WriteDemoDisc(const TempDir& dir, const std::string& name)
	{
		IsoImageBuilder builder;
		builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
		builder.AddFile("SLUS_200.01;1", TempDir::read(DemoElfPath()));
		const std::vector<uint8_t> image = builder.Build();
		return dir.write(name, std::string(image.begin(), image.end()));
	}
} // namespace KvTest
