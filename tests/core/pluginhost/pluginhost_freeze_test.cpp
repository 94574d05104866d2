// Saving and restoring plug-in state: through the in-memory savestate (size
// word + block), through streams and into a caller's buffer. GS state goes
// through the GS thread; SPU2 (the recorder) has no state of its own.

#include "pluginhost_support.h"

#include "pluginhost/PluginExceptions.h"
#include "system/SaveState.h"

#include "Utilities/StreamHelpers.h"

#include <wx/mstream.h>

#include <cstring>

namespace
{
	// Compared as a whole line, so the leading tab is part of the match.
	const wxString NoDataWarning = L"\tWarning: No data for this plugin was found. Plugin status may be unpredictable.";

	// Byte i is seed + 7 * i modulo 256: seed 0x30 gives 0x30, 0x37, 0x3E and so on. Since 7 is
	// odd, no value repeats within 256 bytes, so shifted or truncated data shows up in a
	// comparison.
	std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
	{
		std::vector<uint8_t> bytes(size);
		for (size_t i = 0; i < size; ++i)
			bytes[i] = uint8_t(seed + i * 7);
		return bytes;
	}

	int32_t SizeWordAt(const VmStateBuffer& buffer, int pos)
	{
		int32_t word;
		// Copied bytewise because pos need not be aligned for an int32_t.
		memcpy(&word, buffer.GetPtr(pos), sizeof(word));
		return word;
	}

	// A savestate holding the given size word and then the given bytes.
	void BuildState(VmStateBuffer& buffer, int32_t sizeWord, const std::vector<uint8_t>& data)
	{
		SaveStateWriter writer(buffer);
		// The word is written as given and need not match the data's length, which is how the
		// tests make corrupt states.
		writer.Freeze(sizeWord);
		std::vector<uint8_t> copy(data);
		if (!copy.empty())
			writer.FreezeMem(copy.data(), int(copy.size()));
	}

	// Starts each test with all plug-ins loaded and open and with the GS plug-in holding 64 known
	// bytes.
	class PluginFreeze : public PluginHostFixture
	{
	protected:
		void SetUp() override
		{
			// Must come first: it resets the GS control, and the state set below has to be put in
			// place after that.
			PluginHostFixture::SetUp();
			LoadAll();
			host.Open();
			state = Pattern(64, 0x30);
			gs.SetState(state.data(), int32_t(state.size()));
		}

		// The test's own copy of what the GS plug-in was given, for comparing saved and restored
		// bytes.
		std::vector<uint8_t> state;
	};

	TEST_F(PluginFreeze, SaveStateRoundTripOnTheGsThread)
	{
		VmStateBuffer buffer;
		SaveStateWriter writer(buffer);
		host.Freeze(PluginId_GS, writer);
		host.Freeze(PluginId_SPU2, writer); // no state: the size word alone
		// Layout: the GS size word at 0, its 64 bytes at 4 to 67, and the SPU2 size word at 68, 72
		// bytes in total.
		ASSERT_EQ(buffer.GetSize(), 4 + 64 + 4);
		EXPECT_EQ(SizeWordAt(buffer, 0), 64);
		EXPECT_EQ(0, memcmp(buffer.GetPtr(4), state.data(), 64));
		EXPECT_EQ(SizeWordAt(buffer, 68), 0);
		EXPECT_EQ(ThreadName(gs.CallThread("GSfreeze.save")), "MTGS");
		EXPECT_EQ(console.count(L"\tSaving GS"), 1);
		EXPECT_EQ(console.count(L"\tSaving SPU2"), 1);

		const std::vector<uint8_t> other = Pattern(64, 0x90);
		// Replaces the plug-in's state with different bytes, so the comparison after loading
		// cannot pass unless the load really restored the old ones.
		gs.SetState(other.data(), 64);
		recorder.Clear();
		console.clear();
		SaveStateReader reader(buffer);
		host.Freeze(PluginId_GS, reader);
		host.Freeze(PluginId_SPU2, reader);
		EXPECT_EQ(gs.State(), state);
		// Both records were consumed in the order they were written, with nothing left over.
		EXPECT_EQ(reader.GetCurrentPos(), buffer.GetSize());
		EXPECT_EQ(ThreadName(gs.CallThread("GSfreeze.load")), "MTGS");
		// SPU2 was only asked for its size, and nothing was missing.
		EXPECT_EQ(recorder.Calls(), (CallList{"SPU2freeze(2, 0, sum 0)"}));
		EXPECT_EQ(console.count(NoDataWarning), 0);
		EXPECT_EQ(console.count(L"\tLoading GS"), 1);
	}

	// A zero word means no data: it gives a warning and no error. A word that is negative or
	// larger than what remains, such as 65 with 64 bytes left, throws. In none of these cases may
	// the plug-in be asked to load.
	TEST_F(PluginFreeze, LoadingBadSizeWords)
	{
		struct Case
		{
			const char* what;
			int32_t sizeWord;
			size_t dataBytes;
			bool throws;
			int warnings;
		};
		const Case cases[] = {
			{"zero word for a plug-in with state", 0, 0, false, 1},
			{"word larger than the bytes left", 65, 64, true, 0},
			{"negative word", -4, 64, true, 0},
		};
		for (const Case& c : cases)
		{
			VmStateBuffer buffer;
			BuildState(buffer, c.sizeWord, Pattern(c.dataBytes, 1));
			console.clear();
			SaveStateReader reader(buffer);
			if (c.throws)
				EXPECT_THROW(host.Freeze(PluginId_GS, reader), Exception::SaveStateLoadError) << c.what;
			else
				host.Freeze(PluginId_GS, reader);
			EXPECT_EQ(console.count(NoDataWarning), c.warnings) << c.what;
			EXPECT_EQ(gs.CallCount("GSfreeze.load"), 0) << c.what;
			EXPECT_EQ(gs.State(), state) << c.what;
		}
	}

	TEST_F(PluginFreeze, TheSizeWordDecidesHowFarTheStateMoves)
	{
		// A plug-in that claims less than it was given still owns its block.
		gs.SetSavedSize(10);
		VmStateBuffer buffer;
		SaveStateWriter writer(buffer);
		host.Freeze(PluginId_GS, writer);
		// The position moves by the 64 bytes reserved from the size call, not by the 10 the
		// plug-in claimed, so the next plug-in's word still lands at 68.
		EXPECT_EQ(writer.GetCurrentPos(), 4 + 64);
		host.Freeze(PluginId_SPU2, writer);
		EXPECT_EQ(SizeWordAt(buffer, 68), 0);

		// Claiming more than it was given is a failed save.
		gs.SetSavedSize(65);
		VmStateBuffer other;
		SaveStateWriter second(other);
		EXPECT_THROW(host.Freeze(PluginId_GS, second), Exception::FreezePluginFailure);
	}

	TEST_F(PluginFreeze, PluginErrorsBecomeFreezeAndThawFailures)
	{
		VmStateBuffer buffer;
		{
			// A good save is taken before any failure is set up, so the later load fails because
			// of the plug-in's result and not because of bad data.
			SaveStateWriter writer(buffer);
			host.Freeze(PluginId_GS, writer);
		}

		gs.SetFreezeResult(FreezeMode_Save, -1);
		VmStateBuffer unused;
		SaveStateWriter writer(unused);
		try
		{
			host.Freeze(PluginId_GS, writer);
			ADD_FAILURE() << "save succeeded";
		}
		catch (Exception::FreezePluginFailure& ex)
		{
			EXPECT_EQ(ex.PluginId, PluginId_GS);
		}

		gs.SetFreezeResult(FreezeMode_Load, -1);
		SaveStateReader reader(buffer);
		EXPECT_THROW(host.Freeze(PluginId_GS, reader), Exception::ThawPluginFailure);

		// The GS thread's answer reaches the caller.
		FreezeData fd = {64, buffer.GetPtr(4)};
		// DoFreeze reports failure by its return value, where Freeze above throws. The pointer
		// skips the 4-byte size word.
		EXPECT_FALSE(host.DoFreeze(PluginId_GS, FreezeMode_Load, &fd));
		gs.SetFreezeResult(FreezeMode_Load, 0);
		EXPECT_TRUE(host.DoFreeze(PluginId_GS, FreezeMode_Load, &fd));
	}

	// A failed size call counts as size 0, the same as a plug-in without state: the save writes
	// the zero word and never asks for the data.
	TEST_F(PluginFreeze, FailedSizeCallStoresAZeroWord)
	{
		gs.SetFreezeResult(FreezeMode_Size, -1);
		EXPECT_EQ(host.GetFreezeSize(PluginId_GS), 0);
		VmStateBuffer buffer;
		SaveStateWriter writer(buffer);
		host.Freeze(PluginId_GS, writer);
		ASSERT_EQ(buffer.GetSize(), 4);
		EXPECT_EQ(SizeWordAt(buffer, 0), 0);
		EXPECT_EQ(gs.CallCount("GSfreeze.save"), 0);
	}

	// These streams hold no size word, so the length to read comes from the plug-in's own size
	// call. A 10-byte stream for a 64-byte state therefore runs out, while an 80-byte one leaves
	// 16 bytes unread.
	TEST_F(PluginFreeze, ThawFromStreams)
	{
		struct Case
		{
			const char* what;
			size_t streamBytes;
			bool sizeCallFails;
			bool loads;
			bool endOfStream;
			int warnings;
		};
		const Case cases[] = {
			{"whole state", 64, false, true, false, 0},
			{"longer stream: only the state's size is read", 80, false, true, false, 0},
			{"empty stream", 0, false, false, false, 1},
			{"short stream", 10, false, false, true, 0},
			{"size call fails", 64, true, false, false, 1},
		};
		const std::vector<uint8_t> saved = Pattern(80, 0x55);
		for (const Case& c : cases)
		{
			// An earlier case may have loaded other bytes, so the state is put back each round.
			gs.SetState(state.data(), 64);
			gs.SetFreezeResult(FreezeMode_Size, c.sizeCallFails ? -1 : 0);
			// The plug-in's call counter runs on across the cases, so each is judged by the
			// difference.
			const int loadsBefore = gs.CallCount("GSfreeze.load");
			console.clear();

			InputStreamReader input(L"Plugin GS.dat", new wxMemoryInputStream(saved.data(), c.streamBytes));
			if (c.endOfStream)
				EXPECT_THROW(host.ThawFromState(PluginId_GS, input), Exception::EndOfStream) << c.what;
			else
				host.ThawFromState(PluginId_GS, input);

			EXPECT_EQ(gs.CallCount("GSfreeze.load") - loadsBefore, c.loads ? 1 : 0) << c.what;
			EXPECT_EQ(console.count(L"\tLoading GS"), 1) << c.what;
			const std::vector<uint8_t> expected = c.loads ? std::vector<uint8_t>(saved.begin(), saved.begin() + 64) : state;
			EXPECT_EQ(gs.State(), expected) << c.what;
			int warnings = 0;
			// Counts warnings of any wording in the warning colour; each match adds 1.
			for (const ConsoleCapture::Line& line : console.lines())
				warnings += line.text.StartsWith(L"\tWarning:") && line.color == ConsoleColor::StrongOrange;
			EXPECT_EQ(warnings, c.warnings) << c.what;
		}
	}

	TEST_F(PluginFreeze, FreezeToBufferNeverWritesPastTheBuffer)
	{
		struct Case
		{
			size_t capacity;
			bool fails;
		};
		for (const Case& c : {Case{64, false}, Case{100, false}, Case{63, true}})
		{
			// Eight bytes beyond the capacity given to the host act as a guard, filled with a
			// marker value.
			std::vector<uint8_t> buffer(c.capacity + 8, 0xEE);
			console.clear();
			if (c.fails)
				EXPECT_THROW(host.FreezeToBuffer(PluginId_GS, buffer.data(), c.capacity), Exception::FreezePluginFailure);
			else
			{
				host.FreezeToBuffer(PluginId_GS, buffer.data(), c.capacity);
				EXPECT_EQ(0, memcmp(buffer.data(), state.data(), 64)) << c.capacity;
			}
			EXPECT_EQ(console.count(L"\tSaving GS"), 1) << c.capacity;
			// After a failure the whole buffer must be untouched. After a success only the first
			// 64 bytes may change: with capacity 100, bytes 64 to 107 still hold the marker.
			const size_t untouchedFrom = c.fails ? 0 : 64;
			for (size_t i = untouchedFrom; i < buffer.size(); ++i)
				ASSERT_EQ(buffer[i], 0xEE) << c.capacity << " byte " << i;
		}
	}

	// A GS plug-in that is loaded but closed is opened, on the GS thread, for the freeze.
	TEST_F(PluginFreeze, ClosedGsIsOpenedOnTheGsThreadToFreeze)
	{
		host.ClosePlugin(PluginId_GS);
		ASSERT_FALSE(host.IsOpen(PluginId_GS));
		// The fixture's set-up has already opened GS once, so the test looks for one more call.
		const int opensBefore = gs.CallCount("GSopen");
		VmStateBuffer buffer;
		SaveStateWriter writer(buffer);
		host.Freeze(PluginId_GS, writer);
		// The freeze leaves GS open; it does not return it to the closed state.
		EXPECT_TRUE(host.IsOpen(PluginId_GS));
		EXPECT_EQ(gs.CallCount("GSopen"), opensBefore + 1);
		EXPECT_EQ(ThreadName(gs.CallThread("GSopen")), "MTGS");
		EXPECT_EQ(SizeWordAt(buffer, 0), 64);
		EXPECT_EQ(0, memcmp(buffer.GetPtr(4), state.data(), 64));
	}

	TEST_F(PluginFreeze, FreezeToStateWritesTheBytesAlone)
	{
		// The pointer is kept so that the bytes can be read back while the writer is still in
		// scope.
		wxMemoryOutputStream* memory = new wxMemoryOutputStream;
		OutputStreamWriter output(L"Plugin GS.dat", memory);
		console.clear();
		host.FreezeToState(PluginId_GS, output);
		host.FreezeToState(PluginId_SPU2, output); // nothing to store
		EXPECT_EQ(console.count(L"\tSaving GS"), 1);
		EXPECT_EQ(console.count(L"\tSaving SPU2"), 0) << "no line for a plug-in without state";
		// 64 and not 68: unlike Freeze, this form writes no size word, and SPU2 adds nothing at
		// all.
		ASSERT_EQ(memory->GetLength(), 64);
		std::vector<uint8_t> written(64);
		memory->CopyTo(written.data(), written.size());
		EXPECT_EQ(written, state);
	}

	// Uses no fixture, so the host has nothing loaded. Each save request still reports success and
	// leaves the caller's size and byte as they were.
	TEST(PluginFreezeUnloaded, UnloadedPluginsFreezeAsNothing)
	{
		SysCorePlugins host;
		uint8_t byte = 0x5A;
		FreezeData fd = {1, &byte};
		for (int id = 0; id < PluginId_Count; ++id)
		{
			EXPECT_TRUE(host.DoFreeze(id, FreezeMode_Save, &fd)) << id;
			EXPECT_EQ(host.GetFreezeSize(id), 0) << id;
		}
		EXPECT_EQ(fd.size, 1);
		EXPECT_EQ(byte, 0x5A);
	}
} // namespace
