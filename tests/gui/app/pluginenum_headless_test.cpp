// The plug-in selector's enumeration thread without a window: the probe of
// one file over the recorder's variants, the events it posts, its teardown
// and a stop in the middle of a folder.

#include "gui/settings/PluginEnumThread.h"
#include "gui/settings/PluginSelectorPanel.h"

#include "support/ConsoleCapture.h"
#include "support/PluginPaths.h"
#include "support/ProcMaps.h"
#include "support/TempDir.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <dlfcn.h>

using namespace KvTest;

namespace
{
	// What the thread posted, once the events were handled.
	class EventRecorder : public wxEvtHandler
	{
	public:
		EventRecorder()
		{
			// The extra long is the index of the probed file, so the vector shows both which files
			// were reported and in what order.
			Bind(PluginEnumNextEvent, [this](wxCommandEvent& evt) { next.push_back(evt.GetExtraLong()); });
			Bind(PluginEnumDoneEvent, [this](wxCommandEvent&) { ++done; });
		}
		// Posted events wait in the queue until this runs on the test's thread, so nothing is
		// recorded between two calls.
		void Pump() { wxTheApp->ProcessPendingEvents(); }

		std::vector<long> next;
		int done = 0;
	};

	// The busy cursor's levels as the thread object raises and lowers them,
	// and what the object still held when it lowered it.
	struct CursorLog
	{
		std::vector<int> levels;
		const PluginEnumThread* watched = nullptr;
		// Both start values are ones the teardown test rejects, so a release that was never
		// recorded cannot pass for a good one.
		bool runningAtRelease = true;
		int resultsAtRelease = -1;
	};
	// The hook is a plain function without a context argument, so it finds the current test's log
	// through this pointer.
	CursorLog* s_cursorLog = nullptr;

	void RecordCursor(int level)
	{
		s_cursorLog->levels.push_back(level);
		// Level 0 comes from inside the destruction of the watched object, so these calls show how
		// far its teardown has got.
		if (level == 0 && s_cursorLog->watched)
		{
			s_cursorLog->runningAtRelease = s_cursorLog->watched->IsRunning();
			s_cursorLog->resultsAtRelease = s_cursorLog->watched->GetResultCount();
		}
	}

	class PluginEnumTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The log is in place before the hook is set, and TearDown undoes them in the opposite
			// order, so RecordCursor does not meet a null pointer.
			s_cursorLog = &cursor;
			SetBusyCursorApply(&RecordCursor);
		}
		void TearDown() override
		{
			SetBusyCursorApply(nullptr);
			s_cursorLog = nullptr;
		}

		// A copy has a path of its own, so IsFileMapped answers for this probe alone even if the
		// built library is loaded elsewhere. The name must be new in the folder: copy_file throws
		// when the target exists.
		std::string Copy(const char* plugin, const std::string& name) const
		{
			const std::string to = folder / name;
			std::filesystem::copy_file(PluginLibraryFile(plugin), to);
			return to;
		}

		CursorLog cursor;
		TempDir folder{"kv_enum"};
	};
} // namespace

TEST_F(PluginEnumTest, ProbesEachFileByTheVersionRules)
{
	struct Case
	{
		const char* what;
		// A function, so that the file is made only when its case runs.
		std::function<std::string()> file;
		// 0 when the file could not be used as a plug-in library at all. 0x7f with a valid mask of
		// 0 means it was loaded and asked, but no type was accepted.
		uint32_t probed;
		uint32_t valid;
		std::vector<std::pair<int, const char*>> versions; // id, text; the others empty
		const char* warning;                               // part of the one warning line; null: none
	};
	const Case cases[] = {
		{"a data file named as a library", [&] { return folder.write("data.so", "not a library\n"); }, 0, 0, {},
			"File is not a valid dynamic library."},
		{"a library without PS2EgetLibVersion2", [&] { return Copy("testRecorderNoLibVersion", "noversion.so"); }, 0, 0, {},
			"File is not a Kolvo plugin"},
		{"a GS of interface version 5", [&] { return Copy("testRecorderGsApi5", "gs5.so"); }, 0x7f, 0, {}, "Version 5 != 6"},
		{"a GS and PAD library", [&] { return Copy("testRecorderGsPad", "gspad.so"); }, 0x7f, PluginType_GS | PluginType_PAD,
			{{PluginId_GS, "1.2.3"}, {PluginId_PAD, "1.2.3"}}, nullptr},
		{"a type mask of 0", [&] { return Copy("testRecorderNoType", "notype.so"); }, 0x7f, 0, {}, nullptr},
		{"a patch byte of 0x80", [&] { return Copy("testRecorderPatch128", "patch.so"); }, 0x7f, 0x7f,
			{{PluginId_GS, "1.2.128"}, {PluginId_PAD, "1.2.128"}, {PluginId_SPU2, "1.2.128"}, {PluginId_CDVD, "1.2.128"},
				{PluginId_USB, "1.2.128"}, {PluginId_FW, "1.2.128"}, {PluginId_DEV9, "1.2.128"}},
			nullptr},
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string file = c.file();
		wxArrayString files;
		files.Add(Wx(file));
		EventRecorder page;
		ConsoleCapture console;
		{
			PluginEnumThread thread(page, files);
			// The thread is not started: the probe runs on the test's own thread, so its result
			// can be read at once without waiting.
			thread.ProbePlugin(0);
			// A reference into the thread object, so every check on it stays inside this scope.
			const EnumeratedPluginInfo& info = thread.GetResult(0);
			EXPECT_EQ(info.ProbedTypes, c.probed);
			EXPECT_EQ(info.ValidTypes, c.valid);
			for (int id = 0; id < PluginId_Count; ++id)
			{
				// Stays empty for an id the case does not list, which checks that a rejected or
				// absent type gets no version text.
				wxString expected;
				for (const auto& v : c.versions)
					if (v.first == id)
						expected = v.second;
				EXPECT_EQ(info.Versions[id], expected) << "plug-in id " << id;
			}
			if (c.probed)
			{
				EXPECT_EQ(info.LibraryName, L"Kolvo Recorder");
			}
			EXPECT_FALSE(IsFileMapped(file)) << "the library is unloaded after the probe";
		}

		if (c.warning)
		{
			// Must stop the test when it fails, since the next checks index the first line.
			ASSERT_EQ(console.lines().size(), 1u) << console.text();
			EXPECT_EQ(console.lines()[0].color, ConsoleColor::StrongOrange);
			EXPECT_NE(console.lines()[0].text.Find(c.warning), wxNOT_FOUND) << console.text();
		}
		else
			EXPECT_EQ(console.text(), wxString()) << "no warning";

		// The event is queued, not handled in place, and posted in every case.
		EXPECT_TRUE(page.next.empty());
		// The thread object is gone by now; its queued event must still arrive.
		page.Pump();
		EXPECT_EQ(page.next, std::vector<long>{0});
	}
}

TEST_F(PluginEnumTest, VersionWarningNamesTypePathAndBothVersions)
{
	const std::string file = Copy("testRecorderGsApi5", "gs5.so");
	wxArrayString files;
	files.Add(Wx(file));
	EventRecorder page;
	ConsoleCapture console;
	// The temporary is destroyed at the end of this statement, before the text is compared. The
	// message gives the library's version first, then the one required.
	PluginEnumThread(page, files).ProbePlugin(0);
	EXPECT_EQ(console.texts(), std::vector<wxString>{L"GS Plugin " + Wx(file) + L":  Version 5 != 6"});
}

TEST_F(PluginEnumTest, GaugeRangeIsSomewhatShortOfTheFileCount)
{
	// A single file still gives a range of 1, and 7 and 8 files share the range 6.
	const std::pair<int, int> cases[] = {{1, 1}, {7, 6}, {8, 6}, {9, 7}, {16, 13}};
	for (const auto& c : cases)
		EXPECT_EQ(PluginSelectorPanel::GaugeLengthFor(c.first), c.second) << c.first << " files";
}

TEST_F(PluginEnumTest, RunsEveryFileThenEndsAndTearsDownInOrder)
{
	wxArrayString files;
	files.Add(Wx(Copy("testRecorderGsPad", "a.so")));
	// A file that cannot be loaded, placed between two good ones: it must still get its event and
	// must not end the run.
	files.Add(Wx(folder.write("b.so", "data")));
	files.Add(Wx(Copy("nullGS", "c.so")));
	EventRecorder page;
	{
		ConsoleCapture console;
		PluginEnumThread thread(page, files);
		// Set only after construction, so that the release at the end of this scope finds the
		// object to look at.
		cursor.watched = &thread;
		EXPECT_EQ(cursor.levels, std::vector<int>{1}) << "the busy cursor shows while the object exists";
		thread.Start();
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// The done event is handled only by pumping here, so the wait cannot simply block. The
		// deadline turns a stuck worker into a failed check.
		while (page.done == 0 && std::chrono::steady_clock::now() < until)
		{
			page.Pump();
			wxMilliSleep(2);
		}
		EXPECT_EQ(page.next, (std::vector<long>{0, 1, 2}));
		EXPECT_EQ(page.done, 1);
		// Read after the done event, when the worker has finished with all three files.
		EXPECT_EQ(thread.GetResult(0).ValidTypes, uint32_t(PluginType_GS | PluginType_PAD));
		EXPECT_EQ(thread.GetResult(1).ProbedTypes, 0u);
		EXPECT_EQ(thread.GetResult(2).ValidTypes, uint32_t(PluginType_GS));
	}
	EXPECT_EQ(cursor.levels, (std::vector<int>{1, 0}));
	EXPECT_FALSE(cursor.runningAtRelease) << "the thread ended before the cursor was released";
	EXPECT_EQ(cursor.resultsAtRelease, 3) << "the results outlive the cursor";
}

TEST_F(PluginEnumTest, EventsOfADeletedThreadAreNotTheNextOnes)
{
	wxArrayString files;
	files.Add(Wx(folder.write("x.so", "data")));
	EventRecorder page;
	std::unique_ptr<wxEvent> stale;
	// The handler bound last is called first and does not skip the event, so the recorder's own
	// list stays empty here. The clone is needed because the queue deletes the original once it is
	// handled.
	page.Bind(PluginEnumNextEvent, [&](wxCommandEvent& evt) { stale.reset(evt.Clone()); });
	{
		ConsoleCapture console;
		PluginEnumThread old(page, files);
		old.ProbePlugin(0);
		page.Pump();
		ASSERT_TRUE(stale);
		EXPECT_TRUE(old.IsEventOf(static_cast<wxCommandEvent&>(*stale)));
	}
	// Often at the same address as the deleted one.
	PluginEnumThread next(page, files);
	// Comparing the object's address alone would take the stale event for one of this thread's
	// when the memory is reused.
	EXPECT_FALSE(next.IsEventOf(static_cast<wxCommandEvent&>(*stale)));
}

TEST_F(PluginEnumTest, DeletingMidFolderStopsSoonAndTheLoaderStillWorks)
{
	wxArrayString files;
	// Separate copies make twenty separate loads, enough that files should remain when the first
	// event is seen.
	for (int i = 0; i < 20; ++i)
		files.Add(Wx(Copy("testRecorder", "lib" + std::to_string(i) + ".so")));
	EventRecorder page;
	ConsoleCapture console;

	auto thread = std::make_unique<PluginEnumThread>(page, files);
	thread->Start();
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Waits for the first event so that the deletion falls in the middle of the work and not
	// before the worker has begun.
	while (page.next.empty() && std::chrono::steady_clock::now() < until)
	{
		page.Pump();
		wxMilliSleep(1);
	}
	ASSERT_FALSE(page.next.empty());

	const auto start = std::chrono::steady_clock::now();
	// The destructor has to stop the worker and wait for it; the time allowed leaves no room for
	// probing the rest at leisure.
	thread.reset();
	const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
	EXPECT_LT(took.count(), 300);

	// Delivers what was posted before the deletion, so the counts below are final. A stopped run
	// posts no done event.
	page.Pump();
	EXPECT_LT(page.next.size(), 20u) << "stopped in the middle";
	EXPECT_EQ(page.done, 0);

	// The loader's lock was not left held.
	void* handle = dlopen(PluginLibraryFile("nullPAD").c_str(), RTLD_NOW);
	ASSERT_NE(handle, nullptr) << dlerror();
	dlclose(handle);
}
