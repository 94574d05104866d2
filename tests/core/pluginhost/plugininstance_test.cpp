/*
 * Builds real plug-in libraries into PluginInstance objects and checks which exception a bad one
 * raises, what each function pointer ends up bound to, and in what order the library is called.
 * The type functions such as GSvsync are program-wide pointers that keep their value between
 * instances, so tests that need to see a binding happen set them to null or to a marker first.
 * Recorder libraries log the calls they receive. A test opens its Recorder before the instance, so
 * both share one loaded copy and the log can still be read after the instance is gone.
 */
#include "pluginhost/PluginDefaults.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginInstance.h"

#include "plugins/testRecorder/RecorderControl.h"
#include "support/PluginPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace
{
	using KvTest::PluginPath;

	// Both overloads reduce a function pointer to void* so that pointers of different signatures
	// can be compared with each other and with the untyped results of dlsym.
	void* AsVoid(PluginFnPtr fn)
	{
		return reinterpret_cast<void*>(fn);
	}

	template <typename Fn>
	void* AsVoid(Fn fn)
	{
		return reinterpret_cast<void*>(fn);
	}

	// A handle of our own on a recorder library: keeps it (and its log) loaded
	// while instances come and go, and reaches its test controls.
	class Recorder
	{
		void* m_handle;

	public:
		// Opening a library that is already loaded gives back the same copy with its state as it
		// stands, so the log and the results are both reset here to give each test a known start.
		explicit Recorder(const char* name)
			: m_handle(dlopen(PluginPath(name).utf8_str(), RTLD_NOW))
		{
			EXPECT_NE(m_handle, nullptr) << dlerror();
			Clear();
			Control<kvtest_ResetResultsFn>(KV_RECORDER_RESET_RESULTS)();
		}
		// Drops only this handle's reference. The library is unloaded once the references of any
		// instances on it are gone too.
		~Recorder()
		{
			if (m_handle)
				dlclose(m_handle);
		}

		// dlsym returns an untyped address, so Fn has to be the exact function type of the export;
		// nothing checks that the two agree.
		template <typename Fn>
		Fn Control(const char* name) const
		{
			return reinterpret_cast<Fn>(dlsym(m_handle, name));
		}
		void* Symbol(const char* name) const { return dlsym(m_handle, name); }

		std::string Log() const
		{
			// The log is read in two calls. The first, with no buffer, returns the length, and the
			// second fills a buffer one character larger to leave room for the terminator. A log
			// of 10 characters is read into 11, and the last one is then cut off.
			auto read = Control<kvtest_ReadLogFn>(KV_RECORDER_READ_LOG);
			std::string text(read(nullptr, 0) + 1, '\0');
			read(&text[0], static_cast<uint32_t>(text.size()));
			text.resize(text.size() - 1);
			return text;
		}
		void Clear() const { Control<kvtest_ClearLogFn>(KV_RECORDER_CLEAR_LOG)(); }
		// Matches whole lines only. The newline put in front of the log lets its first line match
		// as well, so "GStest()" is searched for as that text with a newline on both sides.
		bool Logged(const std::string& line) const { return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos; }
	};

	// Gives GSopen2 a non-null value for a newly built instance to clear. Only its address
	// matters.
	int32_t KV_PLUGIN_CALL StaleOpen2(void*, uint32_t)
	{
		return -1;
	}

	bool IsLoaded(const wxString& path)
	{
		// RTLD_NOLOAD returns a handle only if the library is already resident, so asking does not
		// load it. A successful call still takes a reference, which has to be given back or the
		// query itself would keep the library loaded.
		void* handle = dlopen(path.utf8_str(), RTLD_NOW | RTLD_NOLOAD);
		if (handle)
			dlclose(handle);
		return handle != nullptr;
	}
} // namespace

// --------------------------------------------------------------------------------------
//  Failures
// --------------------------------------------------------------------------------------
TEST(PluginInstance, FailureTable)
{
	// Tells which of the two exception types a row expects.
	enum Kind
	{
		InitError,
		LoadError
	};
	struct Case
	{
		const char* label;
		int id;
		wxString path;
		Kind kind;
		const wchar_t* diagnostic; // before the "\n\n" + path of load errors
		const wchar_t* display;
	};
	const wxString folder = wxString::FromUTF8(KV_TEST_DATA_DIR);
	// The rows go from the path, through opening the file, to binding and the plug-in's own test.
	// A folder gives the same message as a missing file. A missing GSclose and a missing GSvsync
	// are worded differently because close is bound from the table common to all types and GSvsync
	// from the one for GS.
	const Case cases[] = {
		{"empty path", PluginId_GS, wxString(), InitError, L"Empty plugin filename",
			L"GS plugin failed to initialize.  Your system may have insufficient memory or resources needed."},
		{"missing file", PluginId_SPU2, PluginPath("doesNotExist"), LoadError,
			L"The configured SPU2 plugin file was not found", L"The configured SPU2 plugin file was not found"},
		{"a folder", PluginId_USB, folder, LoadError, L"The configured USB plugin file was not found",
			L"The configured USB plugin file was not found"},
		{"not a library", PluginId_CDVD, folder + L"/not_a_library.so", LoadError,
			L"The configured CDVD plugin file is not a valid dynamic library",
			L"The configured CDVD plugin file is not a valid dynamic library"},
		{"no PS2EgetLibName", PluginId_GS, PluginPath("testRecorderNoLibName"), LoadError,
			L"GS plugin init failed: Method binding failure on GetLibName or GetLibVersion2.",
			L"The configured GS plugin is not a Kolvo plugin, or is for an older unsupported version of Kolvo."},
		{"no PS2EgetLibVersion2", PluginId_FW, PluginPath("testRecorderNoLibVersion"), LoadError,
			L"FW plugin init failed: Method binding failure on GetLibName or GetLibVersion2.",
			L"The configured FW plugin is not a Kolvo plugin, or is for an older unsupported version of Kolvo."},
		{"no GSclose", PluginId_GS, PluginPath("testRecorderNoGSclose"), LoadError,
			L"\nMethod binding failure on: GSclose\n",
			L"Configured plugin is not a Kolvo plugin, or is for an older unsupported version of Kolvo."},
		{"no GSvsync", PluginId_GS, PluginPath("testRecorderNoGSvsync"), LoadError,
			L"\nGS plugin init error; Method binding failed: GSvsync\n",
			L"Configured GS plugin is not a valid Kolvo plugin, or is for an older unsupported version of Kolvo."},
		{"test refuses", PluginId_PAD, PluginPath("testRecorderFailingTest"), LoadError,
			L"Plugin Test failure, return code: 1",
			L"The plugin reports that your hardware or software/drivers are not supported."},
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		try
		{
			PluginInstance instance(c.id, c.path);
			// Reached only if the constructor did not throw.
			ADD_FAILURE() << "loaded";
		}
		catch (const Exception::PluginLoadError& ex)
		{
			// The handler that runs shows which type was thrown, so comparing it with the row
			// catches an error of the wrong type even when its text would fit.
			EXPECT_EQ(c.kind, LoadError);
			EXPECT_EQ(ex.PluginId, c.id);
			EXPECT_EQ(ex.StreamName, c.path);
			// A load error carries the path after a blank line in both messages, while the init
			// error below is compared with the bare text.
			EXPECT_EQ(ex.FormatDiagnosticMessage(), wxString(c.diagnostic) + L"\n\n" + c.path);
			EXPECT_EQ(ex.FormatDisplayMessage(), wxString(c.display) + L"\n\n" + c.path);
		}
		catch (const Exception::PluginInitError& ex)
		{
			EXPECT_EQ(c.kind, InitError);
			EXPECT_EQ(ex.PluginId, c.id);
			EXPECT_EQ(ex.FormatDiagnosticMessage(), wxString(c.diagnostic));
			EXPECT_EQ(ex.FormatDisplayMessage(), wxString(c.display));
		}
		// Nothing stays loaded after a failure.
		if (!c.path.IsEmpty())
		{
			// The empty path is left out because it names no library to look up.
			EXPECT_FALSE(IsLoaded(c.path));
		}
	}
}

// The library lacks a function of the common table, so the constructor has to stop there. GSvsync
// starts as null, and if it is still null after the throw, the pass over the GS functions never
// stored anything. The missing GStest() line shows that the plug-in's test was not reached either.
TEST(PluginInstance, CommonPassFailsBeforeAnyTypeFunctionIsBound)
{
	Recorder recorder("testRecorderNoGSclose");
	GSvsync = nullptr;
	EXPECT_THROW(PluginInstance(PluginId_GS, PluginPath("testRecorderNoGSclose")), Exception::PluginLoadError);
	EXPECT_EQ(GSvsync, nullptr);
	EXPECT_FALSE(recorder.Logged("GStest()"));
}

TEST(PluginInstance, RefusedTestComesAfterAllBindingPasses)
{
	// Without this handle the failed instance would unload the library, and with it the log and
	// the addresses compared below.
	Recorder recorder("testRecorderFailingTest");
	// Starting from null proves that the addresses found after the throw were stored by this load
	// and not by an earlier test.
	GSvsync = nullptr;
	GSopen2 = nullptr;
	EXPECT_THROW(PluginInstance(PluginId_GS, PluginPath("testRecorderFailingTest")), Exception::PluginLoadError);
	// The program-wide pointers keep what was bound.
	EXPECT_EQ(AsVoid(GSvsync), recorder.Symbol("GSvsync"));
	// GSopen2 is optional, since a GS plug-in without it still loads, so this line covers the
	// optional pass where GSvsync covers the required one.
	EXPECT_EQ(AsVoid(GSopen2), recorder.Symbol("GSopen2"));
	EXPECT_TRUE(recorder.Logged("GStest()"));
}

// --------------------------------------------------------------------------------------
//  Null plug-ins
// --------------------------------------------------------------------------------------
TEST(PluginInstance, NullPluginOfEveryTypeLoads)
{
	struct Case
	{
		int id;
		const char* library;
		const wchar_t* name;
	};
	const Case cases[] = {
		{PluginId_GS, "nullGS", L"Null GS"},
		{PluginId_PAD, "nullPAD", L"Null PAD"},
		{PluginId_SPU2, "nullSPU2", L"Null SPU2"},
		{PluginId_CDVD, "nullCDVD", L"Null CDVD"},
		{PluginId_USB, "nullUSB", L"Null USB"},
		{PluginId_FW, "nullFW", L"Null FW"},
		{PluginId_DEV9, "nullDEV9", L"Null DEV9"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.library);
		const wxString path = PluginPath(c.library);
		{
			// The inner block ends the instance's life before the check below that the library is
			// no longer loaded.
			PluginInstance plugin(c.id, path);
			EXPECT_EQ(plugin.Id, c.id);
			EXPECT_EQ(plugin.Path, path);
			EXPECT_EQ(plugin.Name, c.name);
			EXPECT_EQ(plugin.Version, L"0.1.0");
			EXPECT_FALSE(plugin.IsInitialized);
			EXPECT_FALSE(plugin.IsOpen);

			// Export names are the type's short name followed by the suffix, for example "GS" and
			// "init" give "GSinit". The id can index the table directly because ids equal row
			// positions.
			const std::string prefix = PluginInfoTable[c.id].shortname;
			EXPECT_EQ(AsVoid(plugin.CommonApi.init), AsVoid(plugin.Library.GetSymbol(prefix + "init")));
			EXPECT_EQ(AsVoid(plugin.CommonApi.close), AsVoid(plugin.Library.GetSymbol(prefix + "close")));
			EXPECT_EQ(AsVoid(plugin.CommonApi.shutdown), AsVoid(plugin.Library.GetSymbol(prefix + "shutdown")));
			// What the null plug-ins leave out falls back to the host's stand-ins.
			EXPECT_EQ(AsVoid(plugin.CommonApi.freeze), AsVoid(&PluginDefaults::Freeze));
			EXPECT_EQ(AsVoid(plugin.CommonApi.test), AsVoid(&PluginDefaults::Test));
			EXPECT_EQ(AsVoid(plugin.CommonApi.configure), AsVoid(&PluginDefaults::DoNothing));
			EXPECT_EQ(AsVoid(plugin.CommonApi.setLogDir), AsVoid(&PluginDefaults::IgnoreFolder));
			if (c.id != PluginId_PAD)
			{
				EXPECT_EQ(AsVoid(plugin.CommonApi.keyEvent), AsVoid(&PluginDefaults::IgnoreKeyEvent));
			}

			FreezeData data = {5, nullptr};
			EXPECT_EQ(plugin.CommonApi.freeze(FreezeMode_Size, &data), 0);
			EXPECT_EQ(data.size, 0);
			EXPECT_EQ(plugin.CommonApi.init(), 0);
		}
		EXPECT_FALSE(IsLoaded(path)); // deleting the instance unloads the library
	}
}

TEST(PluginInstance, NullTypeFunctionsFallBackToDefaults)
{
	GSopen2 = StaleOpen2; // must be cleared
	{
		PluginInstance gs(PluginId_GS, PluginPath("nullGS"));
		EXPECT_EQ(AsVoid(GSgifTransfer), AsVoid(&PluginDefaults::GSgifTransfer));
		EXPECT_EQ(AsVoid(GSreadFIFO2), AsVoid(&PluginDefaults::GSreadFIFO2));
		EXPECT_EQ(AsVoid(GSvsync), AsVoid(gs.Library.GetSymbol(L"GSvsync")));
		EXPECT_EQ(GSopen2, nullptr);
		EXPECT_EQ(GSreadFIFO, nullptr);
		char title[128] = "";
		GSgetTitleInfo2(title, sizeof(title));
		EXPECT_STREQ(title, "GS");
	}
	{
		PluginInstance pad(PluginId_PAD, PluginPath("nullPAD"));
		EXPECT_EQ(PADsetSlot(1, 2), 0);
		EXPECT_EQ(PADupdate, nullptr);
	}
	{
		PluginInstance cdvd(PluginId_CDVD, PluginPath("nullCDVD"));
		EXPECT_EQ(AsVoid(CDVDreadSector), AsVoid(&PluginDefaults::CDVDreadSector));
		EXPECT_EQ(AsVoid(CDVDgetDualInfo), AsVoid(&PluginDefaults::CDVDgetDualInfo));
		// CDVDclose is reachable both as a program-wide pointer and through the instance's common
		// functions, and both have to lead to the same export.
		EXPECT_EQ(AsVoid(CDVDclose), AsVoid(cdvd.CommonApi.close));
	}
}

// --------------------------------------------------------------------------------------
//  Identification and fallbacks, seen from the plug-in
// --------------------------------------------------------------------------------------
TEST(PluginInstance, TellsTheEmulatorVersionAndAsksForItsType)
{
	Recorder recorder("testRecorder");
	// Indexed by plug-in id. The type bits do not rise with the ids: id 4 is asked with 0x20, id 5
	// with 0x40 and id 6 with 0x10.
	const char* const versionCalls[] = {"PS2EgetLibVersion2(0x01)", "PS2EgetLibVersion2(0x02)",
		"PS2EgetLibVersion2(0x04)", "PS2EgetLibVersion2(0x08)", "PS2EgetLibVersion2(0x20)",
		"PS2EgetLibVersion2(0x40)", "PS2EgetLibVersion2(0x10)"};
	for (int id = 0; id < PluginId_Count; ++id)
	{
		SCOPED_TRACE(PluginInfoTable[id].shortname);
		recorder.Clear();
		PluginInstance plugin(id, PluginPath("testRecorder"));
		EXPECT_EQ(plugin.Name, L"Kolvo Recorder");
		EXPECT_EQ(plugin.Version, L"1.2.3");
		// Comparing the entire log fixes the order and the number of calls. For id 4 it must be
		// the emulator version, then PS2EgetLibVersion2(0x20), then USBtest(), each exactly once.
		const std::string expected = std::string("PS2EsetEmuVersion(\"Kolvo\", 0x00090700)\n") + versionCalls[id] + "\n" +
			PluginInfoTable[id].shortname + "test()\n";
		EXPECT_EQ(recorder.Log(), expected);
	}
}

TEST(PluginInstance, MissingOptionalExportsUseTheStandIns)
{
	Recorder recorder("testRecorderFallbacks");
	{
		PluginInstance gs(PluginId_GS, PluginPath("testRecorderFallbacks"));
		EXPECT_FALSE(recorder.Logged("PS2EsetEmuVersion(\"Kolvo\", 0x00090700)"));

		recorder.Clear();
		const uint32_t packet[4] = {0x11, 0x22, 0x33, 0x44};
		GSgifTransfer(packet, 1);
		EXPECT_EQ(recorder.Log(), "GSgifTransfer2(1, 00000011 00000022 00000033 00000044)\n");

		// The recorder's GSreadFIFO numbers its quadwords; the stand-in must not
		// pile them onto one destination.
		recorder.Clear();
		uint64_t fifo[6] = {};
		GSreadFIFO2(fifo, 3);
		EXPECT_EQ(recorder.Log(), "GSreadFIFO()\nGSreadFIFO()\nGSreadFIFO()\n");
		// Each quadword takes two array elements, the number in the first and its complement in
		// the second. The numbers are compared relative to fifo[0], so the recorder's counter may
		// start anywhere.
		EXPECT_EQ(fifo[2], fifo[0] + 1);
		EXPECT_EQ(fifo[4], fifo[0] + 2);
		EXPECT_EQ(fifo[5], ~fifo[4]);

		char title[128] = "";
		GSgetTitleInfo2(title, sizeof(title));
		EXPECT_STREQ(title, "GS");

		FreezeData data = {3, nullptr};
		EXPECT_EQ(gs.CommonApi.freeze(FreezeMode_Size, &data), 0);
		EXPECT_EQ(data.size, 0);
	}
	{
		PluginInstance pad(PluginId_PAD, PluginPath("testRecorderFallbacks"));
		recorder.Clear();
		EXPECT_EQ(PADsetSlot(1, 2), 0);
		EXPECT_EQ(recorder.Log(), "");
	}
	{
		PluginInstance spu2(PluginId_SPU2, PluginPath("testRecorderFallbacks"));
		recorder.Clear();
		SPU2reset();
		EXPECT_EQ(recorder.Log(), "SPU2write(0x1f90019a, 0x8000)\nSPU2write(0x1f90059a, 0x8000)\n");
	}
}

TEST(PluginInstance, ExportedFunctionsWinOverStandIns)
{
	Recorder recorder("testRecorder");
	PluginInstance gs(PluginId_GS, PluginPath("testRecorder"));
	// Removes the lines logged while loading, so that only the two calls below are compared.
	recorder.Clear();
	const uint32_t packet[4] = {1, 2, 3, 4};
	GSgifTransfer(packet, 1);
	char title[16] = "";
	GSgetTitleInfo2(title, sizeof(title));
	EXPECT_STREQ(title, "Recorder");
	EXPECT_EQ(recorder.Log(), "GSgifTransfer(1, 00000001 00000002 00000003 00000004)\nGSgetTitleInfo2(16)\n");
	EXPECT_EQ(AsVoid(GSopen2), recorder.Symbol("GSopen2"));
	EXPECT_EQ(AsVoid(gs.CommonApi.freeze), recorder.Symbol("GSfreeze"));
}
