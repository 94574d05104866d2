// "GameIndex.dbf": any bytes load into some database without a fault. Saving
// normalises the text once (records left without entries fall away); from
// then on a load and a save give the same text again.

#include "system/GameDatabase.h"

#include "Utilities/Console.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
	void Quiet(const wxString&) {}
	void QuietColor(ConsoleColor) {}
	void QuietNewline() {}

	std::string Resave(const std::string& text)
	{
		GameDatabase db;
		db.LoadFromBytes(text.data(), text.size());
		return db.SaveToBytes();
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const ConsoleWriter quiet = {Quiet, Quiet, QuietColor, Quiet, QuietNewline, Quiet, 0};
	Console_SetActiveHandler(quiet);
	const std::string once = Resave(std::string(reinterpret_cast<const char*>(data), size));
	const std::string twice = Resave(once);
	if (Resave(twice) != twice)
		std::abort();
	return 0;
}
