// The GS ring and the GS thread against the recording plug-ins: every
// command reaching the plug-in on the "MTGS" thread in order, the ring's
// wrap and full ring, the waits, the vsync throttle, frame skip,
// DisableOutput and the freeze request.

#include "core/pluginhost/pluginhost_support.h"

#include "cdvd/CdvdElfInfo.h"
#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "vu/MTVU.h"

#include "support/MipsElf.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

namespace
{
	typedef std::vector<uint8_t> Bytes;

	Bytes ImagePacket(uint32_t qwords, uint8_t seed)
	{
		Bytes b(16 + qwords * 16);
		const uint32_t tag[4] = {qwords | 0x8000u, 2u << 26, 0, 0};
		std::memcpy(b.data(), tag, 16);
		for (size_t i = 16; i < b.size(); ++i)
			b[i] = uint8_t(seed + i);
		return b;
	}

	class MtgsFixture : public PluginHostFixture
	{
	protected:
		EmuCoreSettings savedConfig = EmuConfig;
		MtgsThread& mtgs = GetMtgs();

		void SetUp() override
		{
			PluginHostFixture::SetUp();
			gifUnit.Reset(false);
			std::memset(gsPrivRegs, 0, GsPrivRegsSize);
		}

		void TearDown() override
		{
			PluginHostFixture::TearDown();
			EmuConfig = savedConfig;
			gifUnit.Reset(false);
		}

		CallList GsCalls() const
		{
			CallList gs;
			for (const std::string& call : recorder.Calls())
				if (call.compare(0, 2, "GS") == 0 || call.compare(0, 3, "PAD") == 0)
					gs.push_back(call);
			return gs;
		}

		std::vector<int> FrameSkipArguments() const
		{
			std::vector<int> args;
			for (const std::string& call : recorder.Calls())
				if (call.compare(0, 15, "GSsetFrameSkip(") == 0)
					args.push_back(std::stoi(call.substr(15)));
			return args;
		}
	};

	TEST_F(MtgsFixture, EachCommandReachesThePluginInOrder)
	{
		OpenRecorderGs();
		uint8_t fifo[32] = {};
		const Bytes packet = ImagePacket(1, 3);
		gsReg32(GsReg_CSR) = GsCsr_FIELD;

		mtgs.SendSimplePacket(GsRingGameCrc, 0x1234, 0, 0);
		mtgs.SendSimplePacket(GsRingReset, 0, 0, 0);
		mtgs.SendSimplePacket(GsRingGifSoftReset, 5, 0, 0);
		mtgs.SendSimplePacket(GsRingModeNotice, 1, 2, 0);
		mtgs.SendSimplePacket(GsRingFrameSkipOff, 0, 0, 0);
		gifUnit.TransferPathData(GifTransferType::Direct, packet.data(), uint32_t(packet.size()), false);
		mtgs.PostVsyncStart();
		mtgs.SendPointerPacket(GsRingReadFifo, 0, fifo);
		mtgs.SendPointerPacket(GsRingReadFifo2, 2, fifo);
		mtgs.WaitForGs();

		const CallList expected = {"GSsetGameCRC(0x00001234, 0)", "GSreset()", "GSgifSoftReset(0x5)",
			"GSsetFrameSkip(0)", "GSgifTransfer(2, 00008001 08000000 00000000 00000000)", "GSvsync(0x2000)",
			"GSinitReadFIFO()", "GSinitReadFIFO2(2)"};
		EXPECT_EQ(GsCalls(), expected);
		EXPECT_EQ(gifUnit.path[1].gsReadBytes, 0);
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
	}

	// The CRC of the ELF the machine boots reaches the GS plug-in when it opens
	// and in the game-start packet.
	TEST_F(MtgsFixture, TheBootedElfsCrcReachesThePlugin)
	{
		KvTest::TempFolder folder;
		const std::string elfPath = KvTest::LinkMipsElf(folder, "game",
			"\t.text\n\t.globl __start\n__start:\n\tjr $ra\n\tnop\n\t.data\n\t.word 0x1234, 0xABCD0000\n",
			"-e __start -Ttext=0x00100000 -Tdata=0x00400000");
		ASSERT_FALSE(elfPath.empty()) << "the MIPS cross tools are needed";
		const uint32_t savedCrc = ElfCRC;
		cdvdUpdateElfInfo(L"host:" + wxString::FromUTF8(elfPath));
		const uint32_t crc = ElfCRC;
		ASSERT_NE(crc, 0u);
		const std::string expected = wxString::Format("GSsetGameCRC(0x%08x, 0)", crc).ToStdString();

		LoadAll(RecorderLibrary);
		host.Open();
		mtgs.SendSimplePacket(GsRingModeNotice, 0, 0, 0);
		mtgs.WaitForGs(false, false, false);
		const CallList atOpen = recorder.Calls();
		EXPECT_EQ(std::count(atOpen.begin(), atOpen.end(), expected), 1) << "at open";

		recorder.Clear();
		mtgs.SendGameCrc();
		mtgs.WaitForGs(false, false, false);
		EXPECT_EQ(GsCalls(), CallList{expected}) << "the game-start packet";
		ElfCRC = savedCrc;
	}

	TEST_F(MtgsFixture, ASlicedPath3ReachesThePluginAroundPath2)
	{
		OpenRecorderGs();
		gifUnit.stat->IMT = 1;
		// PATH3: a PACKED tag with one quadword and an IMAGE tag of 2 quadwords, half sent.
		Bytes path3(16 * 4, 0);
		const uint32_t packed[4] = {1, 1u << 28, 1, 0};
		const uint32_t image[4] = {0x8002, 2u << 26, 0, 0};
		std::memcpy(&path3[0], packed, 16);
		std::memcpy(&path3[32], image, 16);
		gifUnit.TransferPathData(GifTransferType::Dma, path3.data(), uint32_t(path3.size()), false);
		const Bytes path2 = ImagePacket(1, 5);
		gifUnit.TransferPathData(GifTransferType::Direct, path2.data(), uint32_t(path2.size()), false);
		const Bytes rest(16, 0);
		gifUnit.TransferPathData(GifTransferType::Dma, rest.data(), 16, false);
		mtgs.WaitForGs();

		const CallList expected = {"GSgifTransfer(2, 00000001 10000000 00000001 00000000)",
			"GSgifTransfer(2, 00008001 08000000 00000000 00000000)", "GSgifTransfer(3, 00008002 08000000 00000000 00000000)"};
		EXPECT_EQ(GsCalls(), expected);
	}

	TEST_F(MtgsFixture, ThePluginIsCalledOnTheGsThread)
	{
		LoadAll(HostTestGsLibrary);
		host.Open();
		mtgs.PostVsyncStart();
		mtgs.WaitForGs();
		EXPECT_EQ(gs.CallCount("GSvsync"), 1);
		EXPECT_EQ(ThreadName(gs.CallThread("GSvsync")), "MTGS");
	}

	TEST_F(MtgsFixture, AVsyncPacketWrapsAtTheRingEndAndLandsInTheRegisterCopy)
	{
		OpenRecorderGs();
		// Fill the ring nearly to its end: the producer sleeps on a full ring and the thread drains it.
		for (uint32_t i = mtgs.ringWritePos; i < GsRingEntries - 8; ++i)
			mtgs.SendSimplePacket(GsRingModeNotice, 0, 0, 0);
		mtgs.WaitForGs(false, false, false);
		EXPECT_EQ(mtgs.ringWritePos, GsRingEntries - 8);

		gsReg32(GsReg_SMODE2) = 0x11;
		gsReg32(0x0E0) = 0x22; // the last display register
		gsReg32(GsReg_CSR) = 0x33;
		gsReg32(GsReg_IMR) = 0x44;
		gsReg32(GsReg_SIGLBLID) = 0x55;
		gsReg32(GsReg_SIGLBLID + 4) = 0x66;
		mtgs.PostVsyncStart();
		EXPECT_EQ(mtgs.ringWritePos, 17u - 8);
		mtgs.WaitForGs(false, false, false);

		uint32_t word;
		for (auto [offset, value] : {std::pair<uint32_t, uint32_t>{0x020, 0x11}, {0x0E0, 0x22}, {0x1000, 0x33},
				 {0x1010, 0x44}, {0x1080, 0x55}, {0x1084, 0x66}})
		{
			std::memcpy(&word, &gsRing.regsCopy[offset], 4);
			EXPECT_EQ(word, value) << std::hex << offset;
		}
		EXPECT_EQ(recorder.Count("GSvsync"), 1);
	}

	TEST_F(MtgsFixture, TheVsyncThrottleNeverRunsAheadAndNeverDeadlocks)
	{
		OpenRecorderGs();
		EmuConfig.Gs.VsyncQueueSize = 2;
		recorder.SetResult("GSvsync.delayUs", 100);
		int32_t most = 0;
		const int frames = 400;
		for (int i = 0; i < frames; ++i)
		{
			mtgs.PostVsyncStart();
			most = std::max<int32_t>(most, mtgs.queuedVsyncs);
		}
		mtgs.WaitForGs();
		EXPECT_LE(most, 3);
		EXPECT_EQ(recorder.Count("GSvsync"), frames);
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
	}

	// The plug-in holds each vsync until the test lets it go, which fixes the
	// order: a vsync past the limit returns as soon as the GS thread has
	// counted one off (the next is still held), and leaves no wake-up behind.
	TEST_F(MtgsFixture, AThrottledVsyncWaitsForThePluginAndLeavesNoWakeUpBehind)
	{
		OpenRecorderGs();
		EmuConfig.Gs.VsyncQueueSize = 1;
		recorder.SetResult("GSvsync.hold", 1);
		recorder.SetResult("GSvsync.released", 0);
		auto until = [](const std::function<bool()>& done) {
			for (int i = 0; i < 3000 && !done(); ++i)
				usleep(1000);
			return done();
		};
		mtgs.PostVsyncStart(); // within the limit; the plug-in holds it
		ASSERT_TRUE(until([&] { return recorder.Count("GSvsync") == 1; }));
		for (int32_t held = 1; held <= 2; ++held)
		{
			SCOPED_TRACE(held);
			std::atomic<bool> returned{false};
			std::thread producer([&] {
				mtgs.PostVsyncStart(); // one past the limit
				returned = true;
			});
			usleep(50000);
			EXPECT_FALSE(returned) << "returned while the plug-in still held vsync " << held;
			recorder.SetResult("GSvsync.released", held);
			if (!until([&] { return returned.load(); }))
			{
				ADD_FAILURE() << "the throttled vsync was not released when vsync " << held << " was counted off";
				std::_Exit(1); // its thread cannot be joined
			}
			producer.join();
			EXPECT_TRUE(until([&] { return recorder.Count("GSvsync") == held + 1; }));
		}
		recorder.SetResult("GSvsync.hold", 0);
		mtgs.WaitForGs();
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
	}

	TEST_F(MtgsFixture, FrameSkipDrawsAndSkipsInTurn)
	{
		OpenRecorderGs();
		EmuConfig.Gs.FrameSkipEnable = true;
		EmuConfig.Gs.FramesToDraw = 2;
		EmuConfig.Gs.FramesToSkip = 2;
		// The counters live as long as the program: first find the frame after a skip.
		for (int i = 0; i < 12; ++i)
		{
			mtgs.PostVsyncStart();
			mtgs.WaitForGs();
			const std::vector<int> args = FrameSkipArguments();
			if (args.size() >= 2 && args[args.size() - 2] == 1 && args.back() == 0)
				break;
		}
		recorder.Clear();
		for (int i = 0; i < 6; ++i)
			mtgs.PostVsyncStart();
		mtgs.WaitForGs();
		EXPECT_EQ(FrameSkipArguments(), (std::vector<int>{0, 1, 1, 0, 0, 1}));

		// Switched off while skipping: one GSsetFrameSkip(0), then nothing.
		recorder.Clear();
		EmuConfig.Gs.FrameSkipEnable = false;
		mtgs.PostVsyncStart();
		mtgs.PostVsyncStart();
		mtgs.WaitForGs();
		EXPECT_EQ(FrameSkipArguments(), (std::vector<int>{0}));
	}

	TEST_F(MtgsFixture, DisableOutputSkipsOnlyTheDrawingCalls)
	{
		OpenRecorderGs();
		EmuConfig.Gs.DisableOutput = true;
		EmuConfig.Gs.VsyncQueueSize = 1;
		const Bytes packet = ImagePacket(4, 1);
		for (int i = 0; i < 20; ++i)
		{
			gifUnit.TransferPathData(GifTransferType::Direct, packet.data(), uint32_t(packet.size()), false);
			mtgs.PostVsyncStart(); // would wait for ever if the vsyncs were not counted off
		}
		mtgs.SendSimplePacket(GsRingReset, 0, 0, 0);
		mtgs.WaitForGs();
		EXPECT_EQ(gifUnit.path[1].gsReadBytes, 0);
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
		EXPECT_EQ(recorder.Count("GSgifTransfer"), 0);
		EXPECT_EQ(recorder.Count("GSvsync"), 0);
		EXPECT_EQ(recorder.Count("GSreset"), 1);
	}

	TEST_F(MtgsFixture, SynchronousModeReturnsWithTheRingEmpty)
	{
		OpenRecorderGs();
		EmuConfig.Gs.SynchronousMTGS = true;
		gsReg32(GsReg_IMR) = 0x1234;
		mtgs.SendSimplePacket(GsRingReset, 0, 0, 0);
		EXPECT_EQ(mtgs.ringReadPos, mtgs.ringWritePos);
		EXPECT_EQ(recorder.Count("GSreset"), 1);
		uint32_t imr;
		std::memcpy(&imr, &gsRing.regsCopy[GsReg_IMR], 4);
		EXPECT_EQ(imr, 0x1234u);
	}

	TEST_F(MtgsFixture, APath1PacketOfTheVuThreadWaitsForItsProgram)
	{
		OpenRecorderGs();
		EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
		EmuConfig.Speedhacks.vuThread = true;
		const Bytes packet = ImagePacket(2, 9);
		gifUnit.TransferPathData(GifTransferType::Xgkick, packet.data(), uint32_t(packet.size()), true);
		gifUnit.path[0].FinishMtvuPacket();
		gifUnit.TransferPathData(GifTransferType::MtvuPacketDone, nullptr, 0, false);
		EXPECT_EQ(gifUnit.path[0].GetPendingGsPackets(), 1);

		// The program ends: the weak wait returns once the plug-in has the packet.
		mtvuThread.programDoneSemaphore.Post();
		mtgs.WaitForGs(false, true, true);
		EXPECT_EQ(gifUnit.path[0].GetPendingGsPackets(), 0);
		EXPECT_EQ(recorder.Count("GSgifTransfer"), 1);
		mtgs.WaitForGs(false, false, false);
		EXPECT_EQ(gifUnit.path[0].gsReadBytes, 0);
	}

	TEST_F(MtgsFixture, AFreezeTheThreadCannotRunIsNotLeftQueued)
	{
		// The GS thread starts but cannot open the plug-in, and ends.
		LoadAll(RecorderLibrary);
		recorder.SetResult("GSopen2", 1);
		uint8_t block[16];
		FreezeData data = {int32_t(sizeof(block)), block};
		EXPECT_THROW(mtgs.FreezeGsPlugin(FreezeMode_Save, &data), Exception::PluginOpenError);
		mtgs.Block(); // the thread's last steps
		for (uint32_t pos = mtgs.ringReadPos; pos != mtgs.ringWritePos; pos = (pos + 1) & GsRingMask)
			EXPECT_NE(gsRing.ringEntries[pos][0], uint32_t(GsRingFreeze)) << pos;
		EXPECT_EQ(recorder.Count("GSfreeze"), 0);
	}

	// The thread is suspended with the request still queued (behind a vsync the
	// plug-in holds): the waiting request is retracted, and the resumed thread
	// never runs it.
	TEST_F(MtgsFixture, AFreezeRequestRetractedWhileItWaits)
	{
		OpenRecorderGs();
		recorder.SetResult("GSvsync.hold", 1);
		recorder.SetResult("GSvsync.released", 0);
		mtgs.PostVsyncStart();
		const uint32_t freezeAt = mtgs.ringWritePos;
		uint8_t block[16];
		FreezeData data = {int32_t(sizeof(block)), block};
		std::atomic<int> result{-1};
		std::thread saver([&] { result = mtgs.FreezeGsPlugin(FreezeMode_Save, &data) ? 1 : 0; });
		for (int i = 0; i < 3000 && gsRing.ringEntries[freezeAt][0] != uint32_t(GsRingFreeze); ++i)
			usleep(1000);
		usleep(20000); // the request's resume is done; it waits for the thread
		mtgs.Suspend(false);
		recorder.SetResult("GSvsync.released", 1); // the suspend takes effect after this vsync
		for (int i = 0; i < 3000 && result < 0; ++i)
			usleep(1000);
		if (result < 0)
		{
			ADD_FAILURE() << "the freeze request still waits on a suspended thread";
			std::_Exit(1); // its thread cannot be joined
		}
		saver.join();
		EXPECT_EQ(result, 0);
		EXPECT_NE(gsRing.ringEntries[freezeAt][0], uint32_t(GsRingFreeze));
		recorder.SetResult("GSvsync.hold", 0);
		mtgs.Resume();
		mtgs.WaitForGs();
		EXPECT_EQ(recorder.Count("GSfreeze"), 0);
	}

	TEST_F(MtgsFixture, AResumeAfterTheThreadEndedOnAnErrorReportsItOnce)
	{
		LoadAll(RecorderLibrary);
		recorder.SetResult("GSopen2", 1);
		try
		{
			mtgs.Resume(); // the open fails on the GS thread, after this returns or before
		}
		catch (Exception::PluginOpenError&)
		{
			FAIL() << "the first resume cannot see an error yet";
		}
		mtgs.Block();
		ASSERT_FALSE(mtgs.IsRunning());

		// The error is not dropped by starting a new thread; the resume after it starts one.
		EXPECT_THROW(mtgs.Resume(), Exception::PluginOpenError);
		EXPECT_FALSE(mtgs.IsRunning());
		recorder.SetResult("GSopen2", 0);
		mtgs.WaitForOpen();
		EXPECT_TRUE(mtgs.IsGsPluginOpened());
		EXPECT_EQ(recorder.Count("GSopen2"), 2);
	}

	TEST_F(MtgsFixture, AFreezeRunsOnTheGsThread)
	{
		LoadAll(HostTestGsLibrary);
		host.Open();
		const uint8_t state[4] = {1, 2, 3, 4};
		gs.SetState(state, 4);
		uint8_t block[4] = {};
		FreezeData data = {4, block};
		EXPECT_TRUE(mtgs.FreezeGsPlugin(FreezeMode_Save, &data));
		EXPECT_EQ(ThreadName(gs.CallThread("GSfreeze.save")), "MTGS");
		gs.SetFreezeResult(FreezeMode_Save, -1);
		EXPECT_FALSE(mtgs.FreezeGsPlugin(FreezeMode_Save, &data));
	}

	TEST_F(MtgsFixture, AFullRingWithoutAThreadDoesNotBlockTheProducer)
	{
		ASSERT_EQ(mtgs.GetExecutionMode(), int(SysExecutionStates::ExecMode_NoThreadYet));
		mtgs.ringReadPos = 0;
		mtgs.ringWritePos = 0;
		const Bytes packet = ImagePacket(1, 7);
		gifUnit.TransferPathData(GifTransferType::Direct, packet.data(), uint32_t(packet.size()), false);
		mtgs.PostVsyncStart();
		ASSERT_EQ(gifUnit.path[1].gsReadBytes, int32_t(packet.size()));
		ASSERT_EQ(mtgs.queuedVsyncs, 1);

		// More commands than the ring holds: the queued ones are dropped with their counts.
		for (uint32_t i = 0; i < GsRingEntries + 16; ++i)
			mtgs.SendSimplePacket(GsRingModeNotice, i, 0, 0);
		EXPECT_EQ(gifUnit.path[1].gsReadBytes, 0);
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
		const uint32_t queued = (mtgs.ringWritePos - mtgs.ringReadPos) & GsRingMask;
		EXPECT_GT(queued, 0u);
		EXPECT_LT(queued, GsRingEntries);
		EXPECT_EQ(gsRing.ringEntries[(mtgs.ringWritePos - 1) & GsRingMask][1], GsRingEntries + 15);
		mtgs.ResetGs();
	}

	TEST_F(MtgsFixture, AStartingThreadReleasesWhatWasQueuedBeforeIt)
	{
		ASSERT_FALSE(mtgs.IsRunning());
		const Bytes packet = ImagePacket(2, 4);
		gifUnit.TransferPathData(GifTransferType::Direct, packet.data(), uint32_t(packet.size()), false);
		ASSERT_EQ(gifUnit.path[1].gsReadBytes, int32_t(packet.size()));

		OpenRecorderGs();
		EXPECT_EQ(gifUnit.path[1].gsReadBytes, 0);
		EXPECT_EQ(recorder.Count("GSgifTransfer"), 0);
	}

	TEST_F(MtgsFixture, WaitForGsReturnsAtOnceWithoutARunningThread)
	{
		ASSERT_FALSE(mtgs.IsRunning());
		mtgs.ringReadPos = 0;
		mtgs.ringWritePos = 0;
		mtgs.SendSimplePacket(GsRingReset, 0, 0, 0);
		mtgs.WaitForGs();
		EXPECT_EQ(mtgs.ringWritePos, 1u);

		// Without a thread, vsyncs never block and ResetGs drops them.
		for (int i = 0; i < 5; ++i)
			mtgs.PostVsyncStart();
		EXPECT_EQ(mtgs.queuedVsyncs, 5);
		mtgs.ResetGs();
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
		EXPECT_EQ((mtgs.ringWritePos - mtgs.ringReadPos) & GsRingMask, 2u);
		EXPECT_EQ(gsRing.ringEntries[mtgs.ringReadPos][0], uint32_t(GsRingReset));
		EXPECT_EQ(gsRing.ringEntries[(mtgs.ringReadPos + 1) & GsRingMask][0], uint32_t(GsRingFrameSkipOff));
	}
} // namespace
