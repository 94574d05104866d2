/*
 * Builds prefix and text in one buffer, so WriteLine gets one complete line.
 */
#include "hw/TraceLogWrite.h"

bool traceLogWrite(const TraceLogSource& source, const char* fmt, ...)
{
	FastFormatNarrowString buf;
	source.FormatPrefix(buf);
	va_list args;
	va_start(args, fmt);
	buf.WriteV(fmt, args);
	va_end(args);
	source.WriteLine(buf.c_str());
	return false;
}
