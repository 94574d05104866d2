#pragma once

// A small printf engine that appends to narrow standard strings (used by
// the disassembler, which builds its lines piece by piece).
//
// Beyond the usual conversions it knows:
//   %hs   a pointer to a std::string
//   %a    a pointer to 4 bytes, printed as an IPv4 address ("192.168.0.1")
//   %la   a pointer to 6 bytes, printed as a MAC address ("00:01:02:ab:cd:ef");
//         %lA prints the hex digits in upper case
//   %Ld   (and %Lu, %Lx...) a 64-bit integer; h and l change nothing for integers
// Floating-point numbers use the engine's own digit generator: exponents
// always have three digits ("1.234500e+003").

#include <cstdarg>
#include <string>

// Replaces dest's contents with the formatted text.
void FormatToStdString(std::string& dest, const char* fmt, ...);
void FormatToStdStringV(std::string& dest, const char* fmt, va_list args);

// Appends the formatted text to dest.
void AppendFormatToStdString(std::string& dest, const char* fmt, ...);
void AppendFormatToStdStringV(std::string& dest, const char* fmt, va_list args);
