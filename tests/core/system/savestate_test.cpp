// Savestate streams and the freeze order: every section at its place with
// its size, a round trip of the whole machine, and the loads that must fail
// (a damaged tag, a cut stream, a plug-in block past the end) or only warn
// (another BIOS).

#include "ee/EeTlb.h"
#include "scheduler/EeEventScheduler.h"
#include "pluginhost/PluginExceptions.h"
#include "system/BiosImage.h"
#include "system/SaveState.h"
#include "system/SysCoreThread.h"

#include "Utilities/FastFormatString.h"

#include "support/ConsoleCapture.h"
#include "support/SaveStateMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	// The order of the table is the order in the stream. A section with -1 is left by searching
	// for the tag of the next row, so such a row can't be the last one.
	struct Section
	{
		const char* tag;
		int bytes; // after the tag; -1: the unit's own record, not fixed here
	};

	// The internal sections after "BIOS", as a reset machine writes them.
	const Section InternalSections[] = {
		{"cpuRegs", 984 + 792 + 264 + 2304},
		{"Cycles", 4 * 5 + 8},
		{"EE-Subsystems", 112 + 12 + 12 + 4 + 4 + 8192 + 4},
		{"vuMicroRegs", 2 * (16 + 4 + 512 + 512)},
		{"VIF0dma", 4 + 128 + 4},
		{"VIF1dma", 4 + 128 + 4},
		{"SIFdma", 560 + 560},
		{"IPU", 288 + 48 + 32 + 2 + 4 + 3028 + 32},
		{"IPUdma", 4 + 20},
		{"Gif Unit", -1},
		{"GIFdma", 4 + 4 + 1 + 4},
		{"SPRdma", 1 + 1 + 4},
		{"IOP-Subsystems", 256},
		{"iopCounters", 320 + 4 + 4},
		{"sio", 284 + 128},
		{"sio2", 8628},
		{"cdrom", 39348},
		{"cdvd", 65756},
		{"deci2", 4 + 4 + 256},
	};

	// Returns an empty string when no whole tag field fits before the end, so a wrong position
	// fails the comparison rather than reading outside the buffer. strnlen copes with a field that
	// has no closing zero.
	std::string TagAt(const VmStateBuffer& buffer, int pos)
	{
		if (pos + SaveStateTagLength > buffer.GetSize())
			return std::string();
		const char* p = reinterpret_cast<const char*>(buffer.GetPtr(pos));
		return std::string(p, strnlen(p, SaveStateTagLength));
	}

	// Compares the whole zero-padded field, so a search for "sio" doesn't stop at "sio2", nor
	// "IPU" at "IPUdma". It moves byte by byte because section sizes follow no alignment, and
	// gives -1 when the tag isn't there.
	int FindTag(const VmStateBuffer& buffer, int from, const char* tag)
	{
		char padded[SaveStateTagLength] = {};
		std::strncpy(padded, tag, sizeof(padded) - 1);
		for (int pos = from; pos + SaveStateTagLength <= buffer.GetSize(); ++pos)
			if (std::memcmp(buffer.GetPtr(pos), padded, sizeof(padded)) == 0)
				return pos;
		return -1;
	}

	// The BIOS step, the internal sections and the plug-ins, as a stream.
	void SaveInternals(VmStateBuffer& buffer)
	{
		// Leaves out the memory blocks, which puts the BIOS tag at offset 0 and keeps the stream
		// small. The buffer is then trimmed to the bytes written, so that GetSize is the true end
		// of the stream.
		SaveStateWriter writer(buffer);
		writer.FreezeBios();
		writer.FreezeInternals();
		writer.FreezePlugins();
		buffer.ExactAlloc(writer.GetCurrentPos());
	}

	void LoadInternals(VmStateBuffer& buffer)
	{
		// The steps must come in the order SaveInternals wrote them, since each one reads on from
		// where the last stopped. A load error goes straight to the caller.
		SaveStateReader reader(buffer);
		reader.FreezeBios();
		reader.FreezeInternals();
		reader.FreezePlugins();
	}

	class SaveStateStream : public ::testing::Test
	{
	protected:
		KvTest::SaveStateMachine machine;
	};
} // namespace

TEST_F(SaveStateStream, EverySectionStandsInOrderWithItsExactSize)
{
	VmStateBuffer buffer;
	SaveInternals(buffer);

	ASSERT_EQ(TagAt(buffer, 0), "BIOS");
	// The BIOS section is its tag, a 4-byte checksum and a description of fixed length.
	int pos = SaveStateTagLength + 4 + SaveStateBiosDescriptionBytes;
	for (const Section& s : InternalSections)
	{
		ASSERT_EQ(TagAt(buffer, pos), s.tag) << "at " << pos;
		// A fixed section moves on by its exact size, cpuRegs by 984 + 792 + 264 + 2304 = 4344
		// bytes, so one wrong byte makes the next tag check fail. For "Gif Unit" the position
		// comes from finding "GIFdma" behind it.
		if (s.bytes >= 0)
			pos += SaveStateTagLength + s.bytes;
		else
			pos = FindTag(buffer, pos + SaveStateTagLength, (&s)[1].tag);
	}
	// Without plug-ins each plug-in section holds its size word 0.
	for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
	{
		ASSERT_EQ(TagAt(buffer, pos), std::string("Plugin:") + name);
		// Starts at 1 so that the 0 has to come out of the stream.
		uint32_t size = 1;
		std::memcpy(&size, buffer.GetPtr(pos + SaveStateTagLength), 4);
		EXPECT_EQ(size, 0u);
		pos += SaveStateTagLength + 4;
	}
	// Nothing may follow the last plug-in section.
	EXPECT_EQ(pos, buffer.GetSize());

	// The memory blocks lead the whole stream, without a tag.
	VmStateBuffer all;
	SaveStateWriter writer(all);
	writer.FreezeAll();
	EXPECT_EQ(TagAt(all, SaveStateMainMemoryBytes + SaveStateVuMemoryBytes), "BIOS");
	EXPECT_EQ(writer.GetCurrentPos(), SaveStateMainMemoryBytes + SaveStateVuMemoryBytes + buffer.GetSize());
	EXPECT_EQ(writer.GetVersion(), 0x9A0A0000u);
}

TEST_F(SaveStateStream, RoundTripRestoresMemoryRegistersAndUnits)
{
	KvTest::SaveStateMachine::Scribble(1);
	iopMem->Sif[0x40] = 0x5A;
	eeHwImage[0x8000] = 0x77;
	VmStateBuffer saved;
	{
		SaveStateWriter writer(saved);
		writer.FreezeAll();
	}
	// Copies, not references: the load writes back into these same live blocks, so a reference
	// would be compared with itself.
	const std::vector<uint8_t> ram(eeMemBase->Main, eeMemBase->Main + sizeof(eeMemBase->Main));
	const std::vector<uint8_t> iopRam(iopMem->Main, iopMem->Main + sizeof(iopMem->Main));
	const std::vector<uint8_t> vu1(VU1.dataMemory, VU1.dataMemory + Vu1MemorySize);
	const EeRegisterFile regs = cpuRegs;
	const IopRegisters iop = iopRegs;
	const uint32_t nextEvent = eeNextEventCycle;

	// Everything checked below is changed first, so a match after the load can only come from the
	// stream. The single bytes and the event cycle are changed by hand with known values.
	KvTest::SaveStateMachine::Scribble(2);
	iopMem->Sif[0x40] = 0;
	eeHwImage[0x8000] = 0;
	eeNextEventCycle += 12345;
	{
		SaveStateReader reader(saved);
		reader.FreezeAll();
	}
	EXPECT_EQ(0, std::memcmp(ram.data(), eeMemBase->Main, ram.size()));
	EXPECT_EQ(0, std::memcmp(iopRam.data(), iopMem->Main, iopRam.size()));
	EXPECT_EQ(0, std::memcmp(vu1.data(), VU1.dataMemory, vu1.size()));
	EXPECT_EQ(0, std::memcmp(&regs, &cpuRegs, sizeof(regs)));
	EXPECT_EQ(0, std::memcmp(&iop, &iopRegs, sizeof(iop)));
	EXPECT_EQ(iopMem->Sif[0x40], 0x5A);
	EXPECT_EQ(eeHwImage[0x8000], 0x77);
	EXPECT_EQ(eeNextEventCycle, nextEvent);
}

TEST_F(SaveStateStream, AStoredShiftAmountAbove15LoadsMasked)
{
	KvTest::SaveStateMachine::Scribble(1);
	cpuRegs.sa = 0xFFFF;
	VmStateBuffer saved;
	{
		SaveStateWriter writer(saved);
		writer.FreezeAll();
	}
	// Cleared so that the 15 below is the loaded value. At 15 the 16 bytes taken end at index 30
	// of 32; a larger offset would run past the scratch.
	cpuRegs.sa = 0;
	{
		SaveStateReader reader(saved);
		reader.FreezeAll();
	}
	EXPECT_EQ(cpuRegs.sa, 15u) << "QFSRV's byte offset stays inside its 32-byte scratch";
}

TEST_F(SaveStateStream, DamagedCyclesTagNamesTheSection)
{
	VmStateBuffer buffer;
	SaveInternals(buffer);
	const int cycles = FindTag(buffer, 0, "Cycles");
	ASSERT_GT(cycles, 0);
	// Flips one bit, which turns "Cycles" into "CYcles"; tags must match exactly, case included.
	buffer[cycles + 1] ^= 0x20;
	try
	{
		LoadInternals(buffer);
		FAIL() << "a damaged tag loaded";
	}
	catch (const Exception::SaveStateLoadError& ex)
	{
		// The message names the tag the reader expected, not the damaged bytes it found.
		EXPECT_EQ(ex.DiagnosticMessage(), L"Savestate data corruption detected while reading tag: Cycles");
	}
}

TEST_F(SaveStateStream, CutAnywhereFailsWithTheLoadError)
{
	VmStateBuffer whole;
	SaveInternals(whole);
	// Inside the BIOS tag, at each section's tag, inside its blocks, and one byte short.
	std::vector<int> cuts = {1, SaveStateTagLength + 2, whole.GetSize() - 1};
	for (const Section& s : InternalSections)
	{
		const int at = FindTag(whole, 0, s.tag);
		// A cut at the tag itself leaves all earlier sections whole, so the stream ends exactly on
		// a section border. The next cut leaves the tag whole and ends three bytes into the block.
		// With 19 sections and the three cuts above, that makes 41.
		cuts.push_back(at);
		cuts.push_back(at + SaveStateTagLength + 3);
	}
	for (int cut : cuts)
	{
		// A new buffer of exactly the cut size makes the reader meet the end there. A failed load
		// may leave the machine half loaded, which is fine because nothing here looks at its
		// state.
		VmStateBuffer buffer;
		buffer.ExactAlloc(cut);
		std::memcpy(buffer.GetPtr(), whole.GetPtr(), cut);
		EXPECT_THROW(LoadInternals(buffer), Exception::SaveStateLoadError) << "cut at " << cut;
	}
}

TEST_F(SaveStateStream, TruncatedPluginBlockFailsInsteadOfReadingPastTheEnd)
{
	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		writer.FreezePlugins();
	}
	// The GS block claims 64 bytes, and the stream ends 16 bytes into them.
	const uint32_t claimed = 64;
	// Only plug-ins were written, so the GS tag stands at offset 0 and its size word right behind
	// it.
	std::memcpy(buffer.GetPtr(SaveStateTagLength), &claimed, 4);
	buffer.ExactAlloc(SaveStateTagLength + 4 + 16);
	SaveStateReader reader(buffer);
	EXPECT_THROW(reader.FreezePlugins(), Exception::SaveStateLoadError);
}

TEST_F(SaveStateStream, OtherBiosWarnsAndLoads)
{
	VmStateBuffer buffer;
	SaveInternals(buffer);
	const uint32_t running = BiosChecksum;
	const uint32_t saved = running ^ 0x1234;
	// Only the checksum is replaced. The description stays the same, so the two expected lines
	// differ in the crc alone.
	std::memcpy(buffer.GetPtr(SaveStateTagLength), &saved, 4);

	KvTest::ConsoleCapture console;
	EXPECT_NO_THROW(LoadInternals(buffer));
	EXPECT_EQ(console.count(L"\tWarning: BIOS Version Mismatch, savestate may be unstable!", ConsoleColor::BoldRed), 1);
	EXPECT_TRUE(console.saw(FormatText(L"Savestate BIOS: %s (crc=0x%08x)", BiosDescription.wc_str(), saved)));
	EXPECT_TRUE(console.saw(FormatText(L"Current BIOS:   %s (crc=0x%08x)", BiosDescription.wc_str(), running)));
	// The checksum in the stream is only compared; loading must not put it in place of the running
	// one.
	EXPECT_EQ(BiosChecksum, running);

	// The same BIOS says nothing.
	console.clear();
	std::memcpy(buffer.GetPtr(SaveStateTagLength), &running, 4);
	LoadInternals(buffer);
	EXPECT_FALSE(console.saw(L"BIOS Version Mismatch"));
}

TEST_F(SaveStateStream, StoredTlbFieldsAreDerivedAgainOnLoad)
{
	VmStateBuffer buffer;
	SaveInternals(buffer);
	// Entry 5 claims a mask of every page and a scratch-pad half: walked as
	// stored, its unmapping would visit 2^32 pages.
	const int tlb = FindTag(buffer, 0, "cpuRegs") + SaveStateTagLength + 984 + 792 + 264;
	EeTlbEntry hostile = {};
	hostile.PageMask = 0x01FFE000;
	hostile.EntryHi = 0x00400000;
	hostile.EntryLo0 = 0x00000002;
	hostile.maskPages = 0xFFFFFFFF;
	hostile.vpn2 = 0xFFFFF000;
	hostile.pfn0 = 0xFFFFFFFF;
	// The 2304-byte TLB block comes last in cpuRegs, behind the three blocks added up above, and
	// its entries follow one another.
	std::memcpy(buffer.GetPtr(tlb + 5 * sizeof(EeTlbEntry)), &hostile, sizeof(hostile));

	LoadInternals(buffer);
	// The derived fields must come from the register fields: PageMask 0x01FFE000 shifted right by
	// 13 is 0xFFF. EntryHi 0x00400000 lies wholly under that mask, which leaves vpn2 at 0, and
	// EntryLo0 holds no frame bits, which leaves pfn0 at 0.
	EXPECT_EQ(eeTlb[5].maskPages, 0xFFFu);
	EXPECT_EQ(eeTlb[5].vpn2, 0u);
	EXPECT_EQ(eeTlb[5].pfn0, 0u);
	EXPECT_EQ(eeTlb[5].EntryHi, 0x00400000u);
}

TEST_F(SaveStateStream, CoreThreadUploadsAWholeCopyAndKeepsIt)
{
	KvTest::SaveStateMachine::Scribble(3);
	VmStateBuffer copy;
	{
		SaveStateWriter writer(copy);
		writer.FreezeAll();
	}
	const std::vector<uint8_t> ram(eeMemBase->Main, eeMemBase->Main + sizeof(eeMemBase->Main));
	const EeRegisterFile regs = cpuRegs;

	KvTest::SaveStateMachine::Scribble(4);
	// Takes the full stream of FreezeAll, memory blocks included, not the shorter one of
	// SaveInternals.
	GetCoreThread().UploadStateCopy(copy);
	EXPECT_EQ(0, std::memcmp(ram.data(), eeMemBase->Main, ram.size()));
	EXPECT_EQ(0, std::memcmp(&regs, &cpuRegs, sizeof(regs)));

	// A copy cut inside its internal structures fails with the load error.
	copy.ExactAlloc(SaveStateMainMemoryBytes + SaveStateVuMemoryBytes + 1000);
	// The memory blocks are still whole here, so the error has to come from the tagged part behind
	// them.
	EXPECT_THROW(GetCoreThread().UploadStateCopy(copy), Exception::SaveStateLoadError);
}
