#pragma once

// Shared pieces of the plug-in host tests: the console capture, handles on
// the test plug-ins' control exports, and a fixture whose host is the
// program's host for the test's length.

#include "plugins/hosttest_gs/HostTestGsControl.h"
#include "plugins/testRecorder/RecorderControl.h"

#include "cdvd/CdvdSource.h"
#include "gs/MTGS.h"
#include "pluginhost/Plugins.h"

#include "support/ConsoleCapture.h"
#include "support/PluginPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <string>
#include <vector>

typedef std::vector<std::string> CallList;

static const char* const RecorderLibrary = "testRecorder";
static const char* const HostTestGsLibrary = "hosttest_gs";

using KvTest::PluginPath;

// Name of a live thread, by its pthread id.
inline std::string ThreadName(unsigned long thread)
{
	char name[32] = {};
	if (thread == 0 || pthread_getname_np(static_cast<pthread_t>(thread), name, sizeof(name)) != 0)
		return "";
	return name;
}

using KvTest::ConsoleCapture;

// --------------------------------------------------------------------------------------
//  Test plug-in controls
// --------------------------------------------------------------------------------------
// Keeps the library loaded for the whole run, so its state outlives the
// host's unloads and the test can read it afterwards.
inline void* OpenTestLibrary(const char* file)
{
	void* handle = dlopen(PluginPath(file).utf8_str(), RTLD_NOW);
	if (handle == nullptr)
		ADD_FAILURE() << "cannot load " << file << ": " << dlerror();
	return handle;
}

template <typename Fn>
Fn TestSymbol(void* handle, const char* name)
{
	Fn fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
	if (fn == nullptr)
		ADD_FAILURE() << "missing test control " << name;
	return fn;
}

class RecorderControl
{
	void* m_handle;

public:
	RecorderControl()
		: m_handle(OpenTestLibrary(RecorderLibrary))
	{
	}
	// A recorder library at another place (a copy, a variant).
	explicit RecorderControl(const std::string& path)
		: m_handle(dlopen(path.c_str(), RTLD_NOW))
	{
		if (m_handle == nullptr)
			ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
	}

	// Every logged call, "name(arguments)".
	CallList Calls() const
	{
		auto read = TestSymbol<kvtest_ReadLogFn>(m_handle, KV_RECORDER_READ_LOG);
		std::string log(read(nullptr, 0) + 1, '\0');
		read(&log[0], log.size());
		log.resize(log.size() - 1);
		CallList calls;
		size_t start = 0;
		for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
			calls.push_back(log.substr(start, end - start));
		return calls;
	}

	// The calls' names without their arguments.
	CallList Names() const
	{
		CallList names;
		for (const std::string& call : Calls())
			names.push_back(call.substr(0, call.find('(')));
		return names;
	}

	int Count(const std::string& name) const
	{
		int count = 0;
		for (const std::string& called : Names())
			count += called == name;
		return count;
	}

	void Clear() { TestSymbol<kvtest_ClearLogFn>(m_handle, KV_RECORDER_CLEAR_LOG)(); }
	void SetResult(const char* name, int32_t value) { TestSymbol<kvtest_SetResultFn>(m_handle, KV_RECORDER_SET_RESULT)(name, value); }
	void ResetResults() { TestSymbol<kvtest_ResetResultsFn>(m_handle, KV_RECORDER_RESET_RESULTS)(); }
	void SetConfigureHook(kvtest_ConfigureHookFn hook)
	{
		TestSymbol<kvtest_SetConfigureHookFn>(m_handle, KV_RECORDER_SET_CONFIGURE_HOOK)(hook);
	}
};

class HostTestGsControl
{
	void* m_handle;

public:
	explicit HostTestGsControl(const char* file)
		: m_handle(OpenTestLibrary(file))
	{
	}

	void Reset() { TestSymbol<hosttest_ResetFn>(m_handle, HOSTTEST_RESET)(); }
	int32_t CallCount(const char* name) const { return TestSymbol<hosttest_CallCountFn>(m_handle, HOSTTEST_CALL_COUNT)(name); }
	unsigned long CallThread(const char* name) const { return TestSymbol<hosttest_CallThreadFn>(m_handle, HOSTTEST_CALL_THREAD)(name); }
	void SetState(const uint8_t* data, int32_t size) { TestSymbol<hosttest_SetStateFn>(m_handle, HOSTTEST_SET_STATE)(data, size); }
	std::vector<uint8_t> State() const
	{
		auto get = TestSymbol<hosttest_GetStateFn>(m_handle, HOSTTEST_GET_STATE);
		std::vector<uint8_t> state(get(nullptr, 0));
		get(state.data(), int32_t(state.size()));
		return state;
	}
	void SetFreezeResult(int32_t mode, int32_t result) { TestSymbol<hosttest_SetFreezeResultFn>(m_handle, HOSTTEST_SET_FREEZE_RESULT)(mode, result); }
	void SetSavedSize(int32_t size) { TestSymbol<hosttest_SetSavedSizeFn>(m_handle, HOSTTEST_SET_SAVED_SIZE)(size); }
	void SetOpenResult(int32_t result) { TestSymbol<hosttest_SetOpenResultFn>(m_handle, HOSTTEST_SET_OPEN_RESULT)(result); }
};

// --------------------------------------------------------------------------------------
//  Fixture
// --------------------------------------------------------------------------------------
class TestHost : public SysCorePlugins
{
public:
	uint32_t McdOpenFlag() const { return m_mcdOpen; }
};

class PluginHostFixture : public ::testing::Test
{
protected:
	ConsoleCapture console;
	RecorderControl recorder;
	HostTestGsControl gs{HostTestGsLibrary};
	HostTestGsControl gs2{"hosttest_gs2"};
	TestHost host;

	void SetUp() override
	{
		ASSERT_EQ(GetCorePlugins(), &host);
		console.clear();
		recorder.Clear();
		recorder.ResetResults();
		gs.Reset();
		gs2.Reset();
		cdvdCurrentSource = &cdvdPluginSource;
	}

	void TearDown() override
	{
		try
		{
			host.Close();
		}
		catch (Exception::BaseException&)
		{
		}
		host.Shutdown();
		GetMtgs().Cancel();
		host.Unload();
		cdvdCurrentSource = nullptr;
	}

	// GS from the given library, every other type from the recorder.
	void LoadAll(const char* gsLibrary = HostTestGsLibrary)
	{
		wxString paths[PluginId_Count];
		for (wxString& path : paths)
			path = PluginPath(RecorderLibrary);
		paths[PluginId_GS] = PluginPath(gsLibrary);
		host.Load(paths);
	}

	// Every type from the recorder, opened, the GS on its thread; the record
	// of calls starts empty.
	void OpenRecorderGs()
	{
		LoadAll(RecorderLibrary);
		host.Open();
		MtgsThread& mtgs = GetMtgs();
		ASSERT_TRUE(mtgs.IsGsPluginOpened());
		// The thread runs a command only once it has finished opening.
		mtgs.SendSimplePacket(GsRingModeNotice, 0, 0, 0);
		mtgs.WaitForGs(false, false, false);
		recorder.Clear();
	}
};
