#pragma once

// An ELF executable in memory, read from the host or from the disc's file
// system: its header, program and section headers (kept only when they lie
// inside the file), the segment that holds the entry point and the game
// CRC (the XOR of its whole 32-bit words).

#include "Utilities/SafeArray.h"

#include "Utilities/Exceptions.h"

#include <cstdint>
#include <wx/string.h>

class IsoFSFile;

// Larger ELF files are refused.
constexpr int64_t ElfMaxFileSize = 0x0FFFFFFF;

struct ElfHeader
{
	uint8_t e_ident[16];
	uint16_t e_type;
	uint16_t e_machine;
	uint32_t e_version;
	uint32_t e_entry;
	uint32_t e_phoff;
	uint32_t e_shoff;
	uint32_t e_flags;
	uint16_t e_ehsize;
	uint16_t e_phentsize;
	uint16_t e_phnum;
	uint16_t e_shentsize;
	uint16_t e_shnum;
	uint16_t e_shstrndx;
};

struct ElfProgramHeader
{
	uint32_t p_type;
	uint32_t p_offset;
	uint32_t p_vaddr;
	uint32_t p_paddr;
	uint32_t p_filesz;
	uint32_t p_memsz;
	uint32_t p_flags;
	uint32_t p_align;
};

struct ElfSegment
{
	uint32_t address;
	uint32_t size;
};

class ElfImage
{
public:
	static constexpr uint32_t HeaderSize = 52;
	static constexpr uint32_t ProgramHeaderSize = 32;
	static constexpr uint32_t SectionHeaderSize = 40;
	static constexpr uint32_t ProgramLoadType = 1; // PT_LOAD

	// From the host: fileSize is the file's size (-1 when it is missing).
	ElfImage(const wxString& fileName, int64_t fileSize);
	// From the disc: the file is read from its position on.
	ElfImage(IsoFSFile& file, const wxString& fileName);
	virtual ~ElfImage() = default;

	// False for a file shorter than its header (the header then reads as zeros).
	bool HasHeader() const { return m_data.GetLength() >= int(HeaderSize); }
	const ElfHeader& GetHeader() const { return m_header; }
	// The program headers inside the file (0 when there are none or they run past it).
	uint32_t GetProgramHeaderCount() const { return m_programHeaders; }
	ElfProgramHeader GetProgramHeader(uint32_t index) const;
	uint32_t GetSectionHeaderCount() const { return m_sectionHeaders; }

	// The first segment that holds the entry point; (0, 0) when none does.
	ElfSegment GetEntrySegment() const;
	// Why the image cannot be booted (it is shorter than its header, or its
	// program headers or a loadable segment run past the end of the file);
	// empty when it can.
	wxString GetBootProblem() const;
	// The error an ELF that cannot be loaded is refused with (the box an
	// empty file gets), the problem as its diagnostic and in its message.
	static Exception::BadStream CannotLoad(const wxString& fileName, const wxString& problem);
	uint32_t GetCRC() const;

	bool IsFromDisc() const { return m_fromDisc; }
	const wxString& GetFilename() const { return m_filename; }
	uint32_t GetSize() const { return uint32_t(m_data.GetLength()); }

private:
	void CheckSize(int64_t size) const;
	void SetupHeaders();
	void DumpHeader() const;
	uint32_t Load32(uint32_t at) const;
	uint16_t Load16(uint32_t at) const;

	SafeArray<uint8_t> m_data;
	uint32_t m_programHeaders = 0;
	uint32_t m_sectionHeaders = 0;
	wxString m_filename;
	bool m_fromDisc = false;
	ElfHeader m_header = {};
};
