// What each project plug-in exports, read from its dynamic symbol table by
// nm rather than through the loader, so the test variants are known to lack
// exactly what they should.

#include "pluginhost/PluginTables.h"
#include "support/PluginPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace
{
	using Names = std::set<std::string>;

	// The functions a library defines in its dynamic symbol table.
	Names ExportsOf(const std::string& library)
	{
		const std::string path = KvTest::PluginLibraryFile(library);
		// The quotes keep a path with spaces in one piece. Error output is dropped, so a missing
		// library or a missing nm shows up as an empty set.
		const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
		Names names;
		FILE* pipe = popen(command.c_str(), "r");
		if (pipe == nullptr)
			return names;
		char line[512];
		while (std::fgets(line, sizeof(line), pipe))
		{
			char type = 0;
			char name[400];
			unsigned long long address = 0;
			// Type T marks global functions in the code section, so exported data and other symbol
			// kinds are left out. The width 399 leaves room for the terminating zero in name.
			if (std::sscanf(line, "%llx %c %399s", &address, &type, name) == 3 && type == 'T')
				names.insert(name);
		}
		pclose(pipe);
		return names;
	}

	// These names carry no type prefix, so they are the same for plug-ins of different types.
	const Names Identification = {"PS2EgetLibName", "PS2EgetLibType", "PS2EgetLibVersion2", "PS2EsetEmuVersion"};

	// What a plug-in must export itself: the lifecycle functions and the type
	// functions the host has no stand-in for.
	Names StrictlyRequired(int id)
	{
		const std::string prefix = PluginInfoTable[id].shortname;
		// For GS this gives GSinit, GSclose and GSshutdown.
		Names names = {prefix + "init", prefix + "close", prefix + "shutdown"};
		// The table ends at a null name. An entry without a Default has no replacement in the
		// host, so the plug-in has to supply it.
		for (const PluginApiBinding* b = PluginApiBindings[id]; b->name != nullptr; ++b)
			if (b->Default == nullptr)
				names.insert(b->name);
		return names;
	}

	// Every function the host binds for any type.
	Names EverythingBound()
	{
		Names names = Identification;
		for (int id = 0; id < PluginId_Count; ++id)
		{
			const std::string prefix = PluginInfoTable[id].shortname;
			// Common bindings store just the suffix and are joined to each type's prefix; the two
			// type tables below hold complete names.
			for (const CommonApiBinding* b = CommonApiBindings; b->suffix != nullptr; ++b)
				names.insert(prefix + b->suffix);
			for (const PluginApiBinding* b = PluginApiBindings[id]; b->name != nullptr; ++b)
				names.insert(b->name);
			for (const PluginApiOptionalBinding* b = PluginApiOptionalBindings[id]; b->name != nullptr; ++b)
				names.insert(b->name);
		}
		return names;
	}

	// Takes names by value, so the caller's set stays intact for the next case.
	Names Without(Names names, const Names& removed)
	{
		for (const std::string& name : removed)
			names.erase(name);
		return names;
	}
} // namespace

TEST(PluginExports, NullPluginsExportIdentificationAndWhatHasNoStandIn)
{
	// Listed in plug-in id order, because the index is also used as the id.
	const char* const libraries[PluginId_Count] = {"nullGS", "nullPAD", "nullSPU2", "nullCDVD", "nullUSB", "nullFW", "nullDEV9"};
	for (int id = 0; id < PluginId_Count; ++id)
	{
		SCOPED_TRACE(libraries[id]);
		Names expected = StrictlyRequired(id);
		expected.insert(Identification.begin(), Identification.end());
		// Comparing whole sets means that an unexpected extra export fails as well as a missing
		// one.
		EXPECT_EQ(ExportsOf(libraries[id]), expected);
	}
}

TEST(PluginExports, RecorderExportsEveryBoundFunction)
{
	const Names exports = ExportsOf("testRecorder");
	ASSERT_FALSE(exports.empty()) << "nm found nothing";
	// Test controls come on top of what the host binds, so they are added to the expected set by
	// hand.
	const Names controls = {"kvtest_ReadLog", "kvtest_ClearLog", "kvtest_SetResult", "kvtest_ResetResults",
		"kvtest_SetConfigureHook"};
	Names expected = EverythingBound();
	expected.insert(controls.begin(), controls.end());
	EXPECT_EQ(exports, expected);
	// This variant has the same exports as the plain recorder; any difference between the two is
	// not in the symbol table.
	EXPECT_EQ(ExportsOf("testRecorderFailingTest"), exports);
}

TEST(PluginExports, RecorderVariantsLackExactlyTheirHiddenExports)
{
	const Names full = ExportsOf("testRecorder");
	struct Case
	{
		const char* library;
		Names hidden;
	};
	const Case cases[] = {
		{"testRecorderNoLibName", {"PS2EgetLibName"}},
		{"testRecorderNoLibVersion", {"PS2EgetLibVersion2"}},
		{"testRecorderNoGSclose", {"GSclose"}},
		{"testRecorderNoGSvsync", {"GSvsync"}},
		{"testRecorderNoGSconfigure", {"GSconfigure"}},
		{"testRecorderFallbacks",
			{"PS2EsetEmuVersion", "GSgifTransfer", "GSreadFIFO2", "GSgetTitleInfo2", "GSfreeze", "PADsetSlot", "SPU2reset"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.library);
		// Erasing an absent name does nothing, so a misspelt entry would otherwise go unnoticed in
		// the comparison below.
		for (const std::string& name : c.hidden)
			ASSERT_EQ(full.count(name), 1u) << name;
		EXPECT_EQ(ExportsOf(c.library), Without(full, c.hidden));
	}
}
