/*
 * Turns log calls into lines on the console or in the program log file. The console writers all
 * end in WriteLnColoredV, which sets the colour, formats the text and hands it to DoWrite; none of
 * them tests IsActive. Trace output is split in two: FormatPrefix appends the line's tag to a
 * buffer and WriteLine sends text to emuLog. CPU sources read their switches from the live
 * EmuConfig, so a changed setting counts from the next IsActive call.
 */
#include "settings/TraceLog.h"

#include "settings/Config.h"

#include <cstdio>
#include <wx/translation.h>

// --------------------------------------------------------------------------------------
//  LogSource
// --------------------------------------------------------------------------------------

wxString LogSource::GetCategory() const
{
	return wxString();
}

bool LogSource::IsActive() const
{
	return Enabled;
}

wxString LogSource::GetShortName() const
{
	// Falls back to the full name, then to empty text, so either pointer may be null.
	if (Info.ShortName)
		return Info.ShortName;
	if (Info.Name)
		return Info.Name;
	return wxString();
}

const wxChar* LogSource::GetName() const
{
	return Info.Name;
}

wxString LogSource::GetDescription() const
{
	if (!Info.Description)
		return wxString();
	return wxGetTranslation(Info.Description);
}

bool LogSource::HasDescription() const
{
	return Info.Description != nullptr;
}

// --------------------------------------------------------------------------------------
//  ConsoleLogSource
// --------------------------------------------------------------------------------------

void ConsoleLogSource::DoWrite(const wxChar* text) const
{
	Console.DoWriteLn(text ? wxString(text) : wxString());
}

bool ConsoleLogSource::WriteLnColoredV(ConsoleColor color, const wxChar* fmt, va_list args) const
{
	// Must stay in scope until DoWrite has printed, since its destructor ends the colour.
	ConsoleColorScope cs(color);
	FastFormatString buf;
	buf.WriteV(fmt, args);
	DoWrite(buf.c_str());
	return false;
}

bool ConsoleLogSource::WriteLnColoredV(ConsoleColor color, const char* fmt, va_list args) const
{
	ConsoleColorScope cs(color);
	FastFormatString buf;
	buf.WriteV(fmt, args);
	DoWrite(buf.c_str());
	return false;
}

bool ConsoleLogSource::WriteLnV(const wxChar* fmt, va_list args) const
{
	return WriteLnColoredV(Color, fmt, args);
}

bool ConsoleLogSource::WriteLnV(const char* fmt, va_list args) const
{
	return WriteLnColoredV(Color, fmt, args);
}

// The type of fmt picks the matching WriteLnColoredV overload. Color is expanded inside the
// member, so WriteLn uses the source's own colour.
#define KV_LOG_SOURCE_VARIADIC(name, fmtType, color) \
	bool ConsoleLogSource::name(const fmtType* fmt, ...) const \
	{ \
		va_list args; \
		va_start(args, fmt); \
		WriteLnColoredV(color, fmt, args); \
		va_end(args); \
		return false; \
	}

KV_LOG_SOURCE_VARIADIC(WriteLn, wxChar, Color)
KV_LOG_SOURCE_VARIADIC(WriteLn, char, Color)
KV_LOG_SOURCE_VARIADIC(Warning, wxChar, ConsoleColor::StrongYellow)
KV_LOG_SOURCE_VARIADIC(Warning, char, ConsoleColor::StrongYellow)
KV_LOG_SOURCE_VARIADIC(Error, wxChar, ConsoleColor::StrongRed)
KV_LOG_SOURCE_VARIADIC(Error, char, ConsoleColor::StrongRed)

#undef KV_LOG_SOURCE_VARIADIC

// --------------------------------------------------------------------------------------
//  TraceLogSource
// --------------------------------------------------------------------------------------

void TraceLogSource::FormatPrefix(FastFormatNarrowString&) const
{
}

void TraceLogSource::WriteLine(const char* text) const
{
	// Read once, so the null test and the writes use the same handle.
	FILE* log = emuLog;
	if (!log)
		return;
	fputs(text ? text : "", log);
	fputs("\n", log);
	// Flushing each line keeps it in the file if the program crashes soon after.
	fflush(log);
}

void FormatTracePrefix(FastFormatNarrowString& buf, const char* prefix, uint32_t pc, uint32_t cycle)
{
	// The casts match %lx, which takes unsigned long. Tag "EE", pc 0x1000 and cycle 0x20 give "EE
	// (00001000 00000020): ".
	buf.Write("%-4s(%8.8lx %8.8lx): ", prefix, static_cast<unsigned long>(pc), static_cast<unsigned long>(cycle));
}

// --------------------------------------------------------------------------------------
//  CpuTraceLogSource
// --------------------------------------------------------------------------------------

wxString CpuTraceLogSource::GetCategory() const
{
	wxString category = Cpu == TraceCpu::EE ? L"EE" : L"IOP";
	switch (Category)
	{
		case TraceCategory::General: break;
		case TraceCategory::Disasm: category += L".Disasm"; break;
		case TraceCategory::Registers: category += L".Registers"; break;
		case TraceCategory::Events: category += L".Events"; break;
	}
	return category;
}

bool CpuTraceLogSource::IsActive() const
{
	const TraceSettings& trace = EmuConfig.Trace;
	const uint32_t mask = Cpu == TraceCpu::EE ? trace.EE : trace.IOP;
	// Registers needs bits 0 and 2, so 5: a mask of 4 fails because the CPU's own bit is off.
	// General needs just bit 0.
	const uint32_t needed = 1u | (1u << static_cast<unsigned>(Category));
	return trace.Enabled && Enabled && (mask & needed) == needed;
}

void CpuTraceLogSource::FormatPrefix(FastFormatNarrowString& buf) const
{
	// The clock holds references, so the values are those at the time of this call.
	const TraceCpuClock& clock = Cpu == TraceCpu::EE ? eeTraceClock : iopTraceClock;
	FormatTracePrefix(buf, TraceInfo().Prefix, clock.pc, clock.cycle);
}

void VifCodeTraceLogSource::FormatPrefix(FastFormatNarrowString& buf) const
{
	// The CPU prefix goes first; the caller's text then follows directly after the underscore.
	CpuTraceLogSource::FormatPrefix(buf);
	buf.Write("vifCode_");
}
