#pragma once

// Log sources: named, individually switchable streams of diagnostic text.
// Console log sources print coloured lines to the console; trace-log sources
// write raw lines, tagged with a unit prefix and the CPU's pc and cycle, to
// the program log file.

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"

#include <cstdarg>
#include <cstdint>
#include <wx/string.h>

struct LogSourceDescriptor
{
	const wxChar* ShortName; // also part of the ini key
	const wxChar* Name;
	const wxChar* Description;
};

struct TraceLogDescriptor : LogSourceDescriptor
{
	const char* Prefix; // tag at the start of each line
};

class LogSource
{
public:
	const LogSourceDescriptor& Info;
	bool Enabled = false;

	constexpr explicit LogSource(const LogSourceDescriptor& desc)
		: Info(desc)
	{}

	virtual wxString GetCategory() const;
	virtual bool IsActive() const;
	virtual wxString GetShortName() const;
	virtual const wxChar* GetName() const;
	virtual wxString GetDescription() const;
	virtual bool HasDescription() const;
};

class ConsoleLogSource : public LogSource
{
public:
	ConsoleColor Color;

	constexpr ConsoleLogSource(const LogSourceDescriptor& desc, ConsoleColor color)
		: LogSource(desc)
		, Color(color)
	{}

	virtual void DoWrite(const wxChar* text) const;

	// All writers return false so a caller can return the result of an error
	// report directly.
	bool WriteLnV(const wxChar* fmt, va_list args) const;
	bool WriteLnV(const char* fmt, va_list args) const;
	bool WriteLnColoredV(ConsoleColor color, const wxChar* fmt, va_list args) const;
	bool WriteLnColoredV(ConsoleColor color, const char* fmt, va_list args) const;

	bool WriteLn(const wxChar* fmt, ...) const;
	bool WriteLn(const char* fmt, ...) const;
	bool Warning(const wxChar* fmt, ...) const;
	bool Warning(const char* fmt, ...) const;
	bool Error(const wxChar* fmt, ...) const;
	bool Error(const char* fmt, ...) const;
};

// A trace source with no CPU: the base behaviour is also the SIF source's.
class TraceLogSource : public LogSource
{
public:
	constexpr explicit TraceLogSource(const TraceLogDescriptor& desc)
		: LogSource(desc)
	{}

	const TraceLogDescriptor& TraceInfo() const { return static_cast<const TraceLogDescriptor&>(Info); }

	// Appends the line prefix.
	virtual void FormatPrefix(FastFormatNarrowString& buf) const;
	// Writes one line to the program log file; nothing while it is closed.
	virtual void WriteLine(const char* text) const;
};

enum class TraceCpu : uint8_t
{
	EE,
	IOP,
};

// Bit in the CPU's trace mask. Bit 0 switches the whole CPU; the categories
// also need their own bit.
enum class TraceCategory : uint8_t
{
	General = 0,
	Disasm = 1,
	Registers = 2,
	Events = 3,
};

// The program counter and cycle a CPU's trace lines are stamped with. Each
// CPU's unit defines its own over its registers, so the trace sources read
// them without knowing the CPUs.
struct TraceCpuClock
{
	const uint32_t& pc;
	const uint32_t& cycle;
};
extern const TraceCpuClock eeTraceClock;
extern const TraceCpuClock iopTraceClock;

class CpuTraceLogSource : public TraceLogSource
{
public:
	constexpr CpuTraceLogSource(const TraceLogDescriptor& desc, TraceCpu cpu, TraceCategory category)
		: TraceLogSource(desc)
		, Cpu(cpu)
		, Category(category)
	{}

	wxString GetCategory() const override;
	bool IsActive() const override;
	void FormatPrefix(FastFormatNarrowString& buf) const override;

	const TraceCpu Cpu;
	const TraceCategory Category;
};

// EE general source whose lines name the VIF code handler that writes them.
class VifCodeTraceLogSource : public CpuTraceLogSource
{
public:
	constexpr explicit VifCodeTraceLogSource(const TraceLogDescriptor& desc)
		: CpuTraceLogSource(desc, TraceCpu::EE, TraceCategory::General)
	{}

	void FormatPrefix(FastFormatNarrowString& buf) const override;
};

// Appends "%-4s(%8.8lx %8.8lx): " with the tag, pc and cycle.
void FormatTracePrefix(FastFormatNarrowString& buf, const char* prefix, uint32_t pc, uint32_t cycle);

struct EeTraceLogSources
{
	CpuTraceLogSource Bios, Memory;
	CpuTraceLogSource R5900, COP0, FPU, VUmacro, Cache;
	CpuTraceLogSource HwRegs, UnknownRegs, DmaRegs, IPU;
	CpuTraceLogSource GIFtags;
	VifCodeTraceLogSource VIFcodes;
	CpuTraceLogSource MSKPATH3;
	CpuTraceLogSource DmaCtrl, Counters, MFIFO, VIF, GIF;
};

struct IopTraceLogSources
{
	CpuTraceLogSource Bios, Memorycards, Pad;
	CpuTraceLogSource R3000A, COP2, Memory;
	CpuTraceLogSource HwRegs, UnknownRegs, DmaRegs;
	CpuTraceLogSource DmaCtrl, Counters, CDVD;
};

struct TraceLogSourceSet
{
	TraceLogSource SIF;
	EeTraceLogSources EE;
	IopTraceLogSources IOP;
};

struct ConsoleLogSourceSet
{
	ConsoleLogSource ELF;
	ConsoleLogSource EErecPerf;
	LogSource EEout;  // switch only: emulated EE software's text output
	LogSource IOPout; // switch only: emulated IOP software's text output
};

extern TraceLogSourceSet TraceLogs;
extern ConsoleLogSourceSet ConsoleLogs;

// Every trace source in the order the settings dialog and the ini code walk.
constexpr int TraceLogSourceCount = 32;
extern TraceLogSource* const TraceLogSourceList[TraceLogSourceCount];
