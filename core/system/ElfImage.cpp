/*
 * Loads a whole ELF file into memory, from the host or from a disc image, and answers questions
 * about it from that copy. Both constructors check the size, fill the buffer and then decode the
 * headers, which also decides how many program and section headers can be used. The later queries
 * rely on those counts. Size and read failures throw, while a short header or a table past the end
 * is only logged, so a caller must ask GetBootProblem before booting.
 */
#include "system/ElfImage.h"

#include "cdvd/IsoFSFile.h"
#include "settings/TraceLog.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/HostFiles.h"
#include "Utilities/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
	// The table of `count` entries of `stride` bytes at `offset` lies in the file.
	bool TableInside(uint32_t offset, uint32_t count, uint32_t stride, uint32_t size)
	{
		// Summed in 64 bits: offset 0xFFFFFFF0 with one 32-byte entry would wrap to 16 in 32 bits
		// and pass as inside.
		return uint64_t(offset) + uint64_t(count) * stride <= size;
	}

	const wxChar* MachineName(uint16_t machine)
	{
		switch (machine)
		{
			case 1: return L"AT&T WE 32100";
			case 2: return L"SPARC";
			case 3: return L"Intel 80386";
			case 4: return L"Motorola 68000";
			case 5: return L"Motorola 88000";
			case 7: return L"Intel 80860";
			case 8: return L"mips_rs3000";
			default: return nullptr;
		}
	}
} // namespace

ElfImage::ElfImage(const wxString& fileName, int64_t fileSize)
	: m_data(L"ELF headers")
	, m_filename(fileName)
{
	// Must come before the allocation, which narrows the size to int and cannot take -1 or zero as
	// a length.
	CheckSize(fileSize);
	m_data.ExactAlloc(int(fileSize));

	FILE* file = HostFiles::OpenRegularFile(std::string(fileName.fn_str()));
	if (!file)
	{
		// A missing file or folder gets its own exception type; other causes, such as denied
		// access, are reported with the system's error text.
		if (errno == ENOENT || errno == ENOTDIR)
			throw Exception::FileNotFound(fileName);
		throw Exception::CannotCreateStream(fileName).SetDiagnosticMessage(
			L"The ELF file cannot be opened: " + wxString::FromUTF8(HostFiles::ErrorText(errno).c_str()));
	}
	const size_t got = std::fread(m_data.GetPtr(), 1, size_t(fileSize), file);
	// Closed before the length check, so the throw below does not leak the handle.
	std::fclose(file);
	if (got != size_t(fileSize))
		throw Exception::EndOfStream(fileName);
	SetupHeaders();
}

ElfImage::ElfImage(IsoFSFile& file, const wxString& fileName)
	: m_data(L"ELF headers")
	, m_filename(fileName)
	, m_fromDisc(true)
{
	const int64_t size = file.GetLength();
	CheckSize(size);
	m_data.ExactAlloc(int(size));
	if (file.Read(m_data.GetPtr(), uint32_t(size)) != uint32_t(size))
		throw Exception::EndOfStream(fileName);
	SetupHeaders();
}

void ElfImage::CheckSize(int64_t size) const
{
	const wxChar* problem = nullptr;
	// The test for -1 must precede the one for <= 0, or a missing file would be reported as one
	// that ended too early.
	if (size > ElfMaxFileSize)
		problem = L"Illegal ELF file size over 2GB!";
	else if (size == -1)
		problem = L"ELF file does not exist!";
	else if (size <= 0)
		problem = L"Unexpected end of ELF file.";
	if (problem)
		throw CannotLoad(m_filename, problem);
}

// Only builds the exception; the caller throws it. The problem text goes into both the diagnostic
// and the user message.
Exception::BadStream ElfImage::CannotLoad(const wxString& fileName, const wxString& problem)
{
	return Exception::BadStream(fileName)
		.SetDiagnosticMessage(problem)
		.SetUserMessage(GetTranslatedString(L"Cannot load ELF binary image.  The file may be corrupt or incomplete.") + L"\n\n" + problem + L"\n\n" + GetTranslatedString(L"If loading from an ISO image, this error may be caused by an unsupported ISO image type or a bug in KOLVO ISO image support."));
}

// Puts the bytes together in little-endian order, so neither the host's byte order nor alignment
// matters: 78 56 34 12 gives 0x12345678. The caller must have made sure that all four bytes lie in
// the file.
uint32_t ElfImage::Load32(uint32_t at) const
{
	const uint8_t* p = m_data.GetPtr(int(at));
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ElfImage::Load16(uint32_t at) const
{
	const uint8_t* p = m_data.GetPtr(int(at));
	return uint16_t(p[0] | p[1] << 8);
}

void ElfImage::SetupHeaders()
{
	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"Initializing Elf: %d bytes", m_data.GetLength());

	const uint32_t size = GetSize();
	// No throw here: the object stays usable for GetBootProblem, which reports the short file to
	// the user.
	if (!HasHeader())
	{
		Console.Error(L"(ELF) '%s' is shorter than an ELF header (%u bytes).", m_filename.wc_str(), size);
		return;
	}
	// The numbers are the byte offsets of the 32-bit ELF header, whose last field ends at byte 52.
	std::memcpy(m_header.e_ident, m_data.GetPtr(), 16);
	m_header.e_type = Load16(16);
	m_header.e_machine = Load16(18);
	m_header.e_version = Load32(20);
	m_header.e_entry = Load32(24);
	m_header.e_phoff = Load32(28);
	m_header.e_shoff = Load32(32);
	m_header.e_flags = Load32(36);
	m_header.e_ehsize = Load16(40);
	m_header.e_phentsize = Load16(42);
	m_header.e_phnum = Load16(44);
	m_header.e_shentsize = Load16(46);
	m_header.e_shnum = Load16(48);
	m_header.e_shstrndx = Load16(50);

	// Tables are read in entries of their standard size; a table that runs
	// past the file, by that size or by its own, is not there.
	const ElfHeader& h = m_header;
	if (h.e_phnum != 0)
	{
		// An entry size of 0 or below the standard is raised to the standard size, and a larger
		// one is kept as the step. GetProgramHeader must compute the same step, because this check
		// is what keeps its reads inside the file.
		const uint32_t stride = std::max<uint32_t>(h.e_phentsize, ProgramHeaderSize);
		if (TableInside(h.e_phoff, h.e_phnum, stride, size))
			m_programHeaders = h.e_phnum;
		else
			Console.Error(L"(ELF) Program headers of '%s' run past the end of the file; none are used.", m_filename.wc_str());
	}
	if (h.e_shnum != 0)
	{
		const uint32_t stride = std::max<uint32_t>(h.e_shentsize, SectionHeaderSize);
		if (TableInside(h.e_shoff, h.e_shnum, stride, size))
			m_sectionHeaders = h.e_shnum;
		else
			Console.Error(L"(ELF) Section headers of '%s' run past the end of the file; none are used.", m_filename.wc_str());
		if (h.e_shentsize != SectionHeaderSize)
			Console.Error(L"(ELF) Size of section headers is not standard");
	}
	if (h.e_phnum != 0 && h.e_phentsize != ProgramHeaderSize)
		Console.Error(L"(ELF) Size of program headers is not standard");

	DumpHeader();
}

void ElfImage::DumpHeader() const
{
	const ConsoleLogSource& log = ConsoleLogs.ELF;
	const ElfHeader& h = m_header;
	if (!log.IsActive())
		return;
	static const wxChar* const types[] = {L"no file type", L"relocatable", L"executable"};
	// Also guards the array index, since e_type comes from the file and can be any 16-bit value.
	if (h.e_type < 3)
		log.WriteLn(L"type:      %s", types[h.e_type]);
	else
		log.WriteLn(L"type:      unknown = %x", unsigned(h.e_type));
	if (!log.IsActive())
		return;
	if (const wxChar* machine = MachineName(h.e_machine))
		log.WriteLn(L"machine:  %s", machine);
	else
		log.WriteLn(L"machine:  unknown = %x", unsigned(h.e_machine));

	const struct
	{
		const wxChar* format;
		uint32_t value;
	} lines[] = {
		{L"version:   %d", h.e_version},
		{L"entry:\t    %08x", h.e_entry},
		{L"flags:     %08x", h.e_flags},
		{L"eh size:   %08x", h.e_ehsize},
		{L"ph off:    %08x", h.e_phoff},
		{L"ph entsiz: %08x", h.e_phentsize},
		{L"ph num:    %08x", h.e_phnum},
		{L"sh off:    %08x", h.e_shoff},
		{L"sh entsiz: %08x", h.e_shentsize},
		{L"sh num:    %08x", h.e_shnum},
		{L"sh strndx: %08x", h.e_shstrndx},
	};
	for (const auto& line : lines)
	{
		// Tested again before each line, so the dump stops if the source is switched off
		// meanwhile.
		if (!log.IsActive())
			return;
		log.WriteLn(line.format, line.value);
	}
	if (log.IsActive())
		log.WriteLn(L"\n");
}

// An index past the usable headers gives an all-zero header rather than an error.
ElfProgramHeader ElfImage::GetProgramHeader(uint32_t index) const
{
	ElfProgramHeader ph = {};
	if (index >= m_programHeaders)
		return ph;
	const uint32_t at = m_header.e_phoff + index * std::max<uint32_t>(m_header.e_phentsize, ProgramHeaderSize);
	ph.p_type = Load32(at);
	ph.p_offset = Load32(at + 4);
	ph.p_vaddr = Load32(at + 8);
	ph.p_paddr = Load32(at + 12);
	ph.p_filesz = Load32(at + 16);
	ph.p_memsz = Load32(at + 20);
	ph.p_flags = Load32(at + 24);
	ph.p_align = Load32(at + 28);
	return ph;
}

// Finds the segment whose memory range holds the entry point, or {0, 0} if none does. The end is
// exclusive: with p_vaddr 0x100000 and p_memsz 0x2000, entry 0x101FFF matches and 0x102000 does
// not. The segment type is not looked at.
ElfSegment ElfImage::GetEntrySegment() const
{
	const uint32_t entry = m_header.e_entry;
	for (uint32_t i = 0; i < m_programHeaders; ++i)
	{
		const ElfProgramHeader ph = GetProgramHeader(i);
		if (uint64_t(ph.p_offset) + ph.p_filesz > GetSize())
		{
			Console.Error(L"(ELF) Segment %u of '%s' runs past the end of the file and is skipped.", i, m_filename.wc_str());
			continue;
		}
		if (ph.p_vaddr <= entry && uint64_t(entry) < uint64_t(ph.p_vaddr) + ph.p_memsz)
			return ElfSegment{ph.p_vaddr, ph.p_memsz};
	}
	return ElfSegment{0, 0};
}

// An empty text means that no problem was found. A file that declares no program headers passes
// too.
wxString ElfImage::GetBootProblem() const
{
	if (!HasHeader())
		return FormatText(L"The ELF file could not be booted: it is shorter than an ELF header (%u bytes).", GetSize());
	// The header's own count is kept when its table is rejected, so a nonzero e_phnum with no
	// usable headers marks a table past the end.
	if (m_header.e_phnum != 0 && m_programHeaders == 0)
		return L"The ELF file could not be booted: its program headers run past the end of the file (it is truncated).";
	for (uint32_t i = 0; i < m_programHeaders; ++i)
	{
		const ElfProgramHeader ph = GetProgramHeader(i);
		// Only loadable segments count here; one of another type may run past the end without
		// stopping the boot.
		if (ph.p_type == ProgramLoadType && uint64_t(ph.p_offset) + ph.p_filesz > GetSize())
			return FormatText(L"The ELF file could not be booted: segment %u runs past the end of the file (it is truncated).", i);
	}
	return wxString();
}

// Despite the name, this is an XOR of the file's 32-bit words. Bytes after the last full word are
// ignored: a 10-byte file uses two words and drops two bytes, and a file under 4 bytes gives 0.
uint32_t ElfImage::GetCRC() const
{
	uint32_t crc = 0;
	const uint32_t words = GetSize() / 4;
	for (uint32_t i = 0; i < words; ++i)
		crc ^= Load32(i * 4);
	return crc;
}
