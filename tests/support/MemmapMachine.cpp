/*
 * Builds the memory map shared by the tests of a process, on a generated BIOS file. The machine is
 * constructed on first use and keeps its state until someone resets it. Separately, a scoped
 * recorder diverts guest TLB misses into a list.
 */
#include "support/MemmapMachine.h"

namespace MemmapTest
{
	std::string WriteTestBios()
	{
		struct TempFile
		{
			std::string path;
			~TempFile()
			{
				if (!path.empty())
					std::remove(path.c_str());
			}
		};
		static TempFile bios;
		if (!bios.path.empty())
			return bios.path;

		char name[] = "/tmp/kv_memmap_bios_XXXXXX";
		const int fd = mkstemp(name);
		if (fd < 0)
			return std::string();
		// Stored before writing, so the file is removed at exit even if the write fails.
		bios.path = name;
		std::vector<uint8_t> code(TestBiosDirectory);
		for (size_t i = 0; i < code.size(); ++i)
			code[i] = (uint8_t)(i * 7 + 1);
		std::vector<uint8_t> bytes = KvTest::StandardBiosImage(code);
		for (size_t i = bytes.size(); i < 0x1000; ++i)
			bytes.push_back((uint8_t)(i * 7 + 1));
		const bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
		close(fd);
		return written ? bios.path : std::string();
	}

	Machine::Machine()
	{
		InstallPageFaultSource();
		// Set before the reserves are reset, so the path is in place by then.
		eeBiosPathOverride = wxFileName(wxString::FromUTF8(WriteTestBios().c_str()));
		vu.Reserve();
		iop.Reserve(nullptr);
		ee.Reserve((void*)EeMemoryPreferredBase);
		vu.Commit();
		iop.Commit();
		Reset();
	}

	void Machine::Reset()
	{
		vu.Reset();
		iop.Reset();
		ee.Reset();
		eeHwReset();
	}

	Machine& Machine::Get()
	{
		static Machine machine;
		return machine;
	}

	namespace
	{
		// The hook is a plain function pointer and carries no object, so recorders must not
		// overlap.
		std::vector<TlbMissRecorder::Miss>* s_misses = nullptr;

		void RecordMiss(uint32_t addr, int32_t, uint32_t code) { s_misses->push_back({addr, code}); }
	} // namespace

	TlbMissRecorder::TlbMissRecorder()
		: m_previous(vtlbGuestTlbMiss)
	{
		s_misses = &misses;
		vtlbGuestTlbMiss = RecordMiss;
	}

	TlbMissRecorder::~TlbMissRecorder()
	{
		// The hook is restored before the pointer is cleared, as RecordMiss doesn't check for
		// null.
		vtlbGuestTlbMiss = m_previous;
		s_misses = nullptr;
	}
} // namespace MemmapTest
