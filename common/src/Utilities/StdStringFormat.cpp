/*
 * Expands printf-style formats into a std::string with its own number and digit code.
 * AppendFormatToStdStringV walks the format, collects flags, width, precision and a qualifier for
 * a conversion, and hands the argument to a helper for text, integers, floats or addresses. Floats
 * pass through GenerateDigits, which returns bare digits and a decimal-point position for the
 * fixed and exponent layouts. The other public functions end up in the same walker; the FormatTo
 * pair empty the destination first, while the Append pair keep what it holds.
 */
#include "Utilities/StdStringFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
	enum FormatFlag : unsigned
	{
		ZeroPad = 1 << 0,
		Signed = 1 << 1,
		Plus = 1 << 2,
		Space = 1 << 3,
		LeftJustify = 1 << 4,
		Special = 1 << 5,
		UpperCase = 1 << 6,
	};

	const char LowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
	const char UpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

	// Digit generator capacity (every finite double fits, with fraction digits).
	constexpr int DigitBufferSize = 350;

	void AppendRepeated(std::string& dest, char c, long long count)
	{
		// Callers pass the leftover room unchecked, so a negative count must add nothing; cast to
		// size_t it would ask for a huge append.
		if (count > 0)
			dest.append(static_cast<size_t>(count), c);
	}

	bool IsDigit(char c) { return c >= '0' && c <= '9'; }

	// Moves the caller's pointer past the digits and yields 0 when there are none, which is how
	// "%.f" gets precision 0.
	int ParseDecimal(const char*& fmt)
	{
		int value = 0;
		while (IsDigit(*fmt))
			value = value * 10 + (*fmt++ - '0');
		return value;
	}

	// Text padded with blanks to the width (after it when left-justified).
	void AppendPadded(std::string& dest, const char* text, size_t len, int width, unsigned flags)
	{
		const long long pad = static_cast<long long>(width) - static_cast<long long>(len);
		if (!(flags & LeftJustify))
			AppendRepeated(dest, ' ', pad);
		dest.append(text, len);
		if (flags & LeftJustify)
			AppendRepeated(dest, ' ', pad);
	}

	// Writes blanks, sign, prefix, zero fill, precision zeros, digits and trailing blanks in that
	// order. room is set to 0 once spent, so a single one of the three fills applies: -42 with
	// "%06d" has room 6-1-2=3 and gives "-00042".
	void AppendNumber(std::string& dest, uint64_t num, int base, int width, int precision, unsigned flags)
	{
		if (base < 2 || base > 36)
			return;

		const char* digits = (flags & UpperCase) ? UpperDigits : LowerDigits;
		if (flags & LeftJustify)
			flags &= ~ZeroPad;

		char sign = 0;
		if (flags & Signed)
		{
			if (static_cast<int64_t>(num) < 0)
			{
				sign = '-';
				// Negating as unsigned also works for the lowest 64-bit value, which has no
				// positive signed counterpart.
				num = 0 - num;
			}
			else if (flags & Plus)
				sign = '+';
			else if (flags & Space)
				sign = ' ';
		}
		long long room = width;
		if (sign)
			--room;
		if (flags & Special)
		{
			if (base == 16)
				room -= 2;
			else if (base == 8)
				room -= 1;
		}

		// Base 2 is the longest case, with 64 digits for a 64-bit number.
		char tmp[66];
		int count = 0;
		if (num == 0)
			tmp[count++] = '0';
		while (num != 0)
		{
			// Digits come out lowest first, so the final loop copies tmp backwards.
			tmp[count++] = digits[num % static_cast<unsigned>(base)];
			num /= static_cast<unsigned>(base);
		}

		// Precision is a minimum digit count. Unset (-1) it rises to the real count; with "%.5d"
		// and 42 it stays 5 and three zeros go in front.
		if (precision < count)
			precision = count;
		room -= precision;

		if (!(flags & (ZeroPad | LeftJustify)))
		{
			AppendRepeated(dest, ' ', room);
			room = 0;
		}
		if (sign)
			dest.push_back(sign);
		if (flags & Special)
		{
			if (base == 8)
				dest.push_back('0');
			else if (base == 16)
				dest.append("0x");
		}
		if (!(flags & LeftJustify))
		{
			// Room is left here just when ZeroPad is set, and the zeros have to follow the sign
			// and prefix.
			AppendRepeated(dest, (flags & ZeroPad) ? '0' : ' ', room);
			room = 0;
		}
		AppendRepeated(dest, '0', precision - count);
		while (count > 0)
			dest.push_back(tmp[--count]);
		AppendRepeated(dest, ' ', room);
	}

	// Decimal digits of a finite, non-negative value. ndigits counts all
	// digits (e-forms) or those after the point (f-form). decpt gets the
	// decimal-point position. The last digit is rounded half up from the next
	// generated one.
	std::string GenerateDigits(double value, int ndigits, bool fform, int& decpt)
	{
		if (ndigits < 0)
			ndigits = 0;
		if (ndigits > DigitBufferSize - 2)
			ndigits = DigitBufferSize - 2;

		char buf[DigitBufferSize + 1];
		int count = 0;
		int point = 0;

		double ipart;
		double frac = std::modf(value, &ipart);
		if (ipart != 0)
		{
			char reversed[DigitBufferSize];
			// Peels integer digits off from the low end; point ends as their number, so 123.0
			// gives 3.
			while (ipart != 0 && point < DigitBufferSize)
			{
				const double rest = std::modf(ipart / 10, &ipart);
				// The 0.03 absorbs the division's error in the remainder.
				reversed[point++] = static_cast<char>('0' + static_cast<int>((rest + 0.03) * 10));
			}
			while (count < point)
				buf[count] = reversed[point - 1 - count], ++count;
		}
		else if (frac > 0)
		{
			// Leading zeros of a pure fraction are counted, not stored: 0.05 becomes 0.5 with
			// point -1.
			while (frac * 10 < 1)
			{
				frac *= 10;
				--point;
			}
		}

		decpt = point;
		// Index of the digit just after the last one kept. The f-form counts from the decimal
		// point, so it shifts by point: 0.05 with two decimals gives 2-1=1, one kept digit.
		const int stop = ndigits + (fform ? point : 0);
		// Even the rounding digit lies below the wanted precision, so the value shows as zero.
		if (stop < 0)
			return std::string();

		while (count <= stop && count < DigitBufferSize)
		{
			double digit;
			frac = std::modf(frac * 10, &digit);
			buf[count++] = static_cast<char>('0' + static_cast<int>(digit));
		}
		// More digits than the buffer holds are cut off without rounding.
		if (stop >= DigitBufferSize)
			return std::string(buf, DigitBufferSize - 1);

		int end = stop;
		int pos = stop;
		// Adding 5 to the extra digit pushes it past '9' exactly when it was 5 or more, and the
		// loop then carries leftwards. With one decimal, 9.99 holds "999", turns into "100" and
		// decpt goes from 1 to 2.
		buf[pos] += 5;
		while (buf[pos] > '9')
		{
			buf[pos] = '0';
			if (pos > 0)
				++buf[--pos];
			else
			{
				// 9.99 -> 10.0: one more integer digit.
				buf[pos] = '1';
				++decpt;
				if (fform)
				{
					if (end > 0)
						buf[end] = '0';
					// The f-form returns one digit more after such a carry, or a decimal would be
					// lost. The e-form keeps its length and lets the exponent grow.
					++end;
				}
			}
		}
		return std::string(buf, end);
	}

	void AppendExponentForm(std::string& text, double value, int precision, bool upper)
	{
		int decpt;
		// One digit more than the precision, because one stands before the point.
		const std::string digits = GenerateDigits(value, precision + 1, false, decpt);

		text.push_back(digits.empty() ? '0' : digits[0]);
		if (precision > 0)
		{
			text.push_back('.');
			for (int i = 1; i <= precision; ++i)
				text.push_back(i < static_cast<int>(digits.size()) ? digits[i] : '0');
		}
		text.push_back(upper ? 'E' : 'e');

		// decpt 0 covers both zero and values from 0.1 up to 1, so zero is told apart to get
		// exponent 0 instead of -1. 150 has decpt 3 and exponent 2.
		int exponent = (decpt == 0) ? (value == 0 ? 0 : -1) : decpt - 1;
		text.push_back(exponent < 0 ? '-' : '+');
		if (exponent < 0)
			exponent = -exponent;
		// The exponent is written with three digits even when small, as in "1.5e+000".
		text.push_back(static_cast<char>('0' + exponent / 100 % 10));
		text.push_back(static_cast<char>('0' + exponent / 10 % 10));
		text.push_back(static_cast<char>('0' + exponent % 10));
	}

	void AppendFixedForm(std::string& text, double value, int precision)
	{
		int decpt;
		const std::string digits = GenerateDigits(value, precision, true, decpt);

		if (digits.empty())
		{
			text.push_back('0');
			if (precision > 0)
			{
				text.push_back('.');
				AppendRepeated(text, '0', precision);
			}
		}
		else if (decpt <= 0)
		{
			text.append("0.");
			// The zeros that GenerateDigits skipped come back here: digits "5" with decpt -1 give
			// "0.05".
			AppendRepeated(text, '0', -decpt);
			text.append(digits);
		}
		else
		{
			for (size_t pos = 0; pos < digits.size(); ++pos)
			{
				// With precision 0 the digits end at decpt, so no point is written.
				if (pos == static_cast<size_t>(decpt))
					text.push_back('.');
				text.push_back(digits[pos]);
			}
		}
	}

	// Puts a decimal point into a text that has none, before any exponent.
	void ForceDecimalPoint(std::string& text)
	{
		if (text.find('.') != std::string::npos)
			return;
		const size_t exp = text.find_first_of("eE");
		text.insert(exp == std::string::npos ? text.size() : exp, 1, '.');
	}

	// Drops trailing zeros after the point (and a bare point); keeps the exponent.
	void CropZeros(std::string& text)
	{
		const size_t point = text.find('.');
		if (point == std::string::npos)
			return;
		size_t mantissaEnd = text.find_first_of("eE", point);
		if (mantissaEnd == std::string::npos)
			mantissaEnd = text.size();
		// Crops "1.500e+003" to "1.5e+003" and "2.000" to "2"; a text without a point, such as
		// "100", has already returned with its zeros.
		size_t keep = mantissaEnd;
		while (keep > point + 1 && text[keep - 1] == '0')
			--keep;
		if (keep == point + 1)
			keep = point;
		text.erase(keep, mantissaEnd - keep);
	}

	void AppendFloat(std::string& dest, double value, char conversion, int width, int precision, unsigned flags)
	{
		if (flags & LeftJustify)
			flags &= ~ZeroPad;

		char sign = 0;
		// The digit generator needs a non-negative value. Negative zero and NaN fail this test and
		// so get no minus sign.
		if (value < 0)
		{
			sign = '-';
			value = -value;
		}
		else if (flags & Plus)
			sign = '+';
		else if (flags & Space)
			sign = ' ';

		const bool upper = (conversion == 'E' || conversion == 'G');
		const bool general = (conversion == 'g' || conversion == 'G');
		if (precision < 0)
			precision = 6;
		else if (general && precision == 0)
			precision = 1;

		std::string text;
		if (!std::isfinite(value))
		{
			// The generator would never end on these.
			text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
			// Zero fill would turn "inf" into "000inf", so these texts are padded with blanks.
			flags &= ~ZeroPad;
		}
		else
		{
			if (general)
			{
				int decpt;
				// Run for decpt alone, which must be the position after rounding: 999999.5 at
				// precision 6 rounds to decpt 7, so magnitude 6 exceeds 5 and the result is
				// "1e+006".
				GenerateDigits(value, precision, false, decpt);
				const int magnitude = decpt - 1;
				// For the g conversions precision means significant digits, so the fixed form gets
				// precision - decpt decimals: 123.5 at precision 6 is laid out as "123.500", then
				// cropped to "123.5".
				if (magnitude < -4 || magnitude > precision - 1)
					AppendExponentForm(text, value, precision - 1, upper);
				else
					AppendFixedForm(text, value, precision - decpt);
			}
			else if (conversion == 'f')
				AppendFixedForm(text, value, precision);
			else
				AppendExponentForm(text, value, precision, upper);

			if ((flags & Special) && precision == 0)
				ForceDecimalPoint(text);
			if (general && !(flags & Special))
				CropZeros(text);
		}

		long long room = static_cast<long long>(width) - static_cast<long long>(text.size()) - (sign ? 1 : 0);
		if (!(flags & (ZeroPad | LeftJustify)))
		{
			AppendRepeated(dest, ' ', room);
			room = 0;
		}
		if (sign)
			dest.push_back(sign);
		if (!(flags & LeftJustify))
		{
			AppendRepeated(dest, '0', room);
			room = 0;
		}
		dest.append(text);
		AppendRepeated(dest, ' ', room);
	}

	// Reads six bytes for the hardware form and four for the dotted one, so addr must point to at
	// least that many.
	void AppendAddress(std::string& dest, const unsigned char* addr, bool hardware, int width, unsigned flags)
	{
		if (addr == nullptr)
		{
			AppendPadded(dest, "<NULL>", 6, width, flags);
			return;
		}
		std::string text;
		if (hardware)
		{
			const char* digits = (flags & UpperCase) ? UpperDigits : LowerDigits;
			for (int i = 0; i < 6; ++i)
			{
				if (i != 0)
					text.push_back(':');
				text.push_back(digits[addr[i] >> 4]);
				text.push_back(digits[addr[i] & 15]);
			}
		}
		else
		{
			for (int i = 0; i < 4; ++i)
			{
				if (i != 0)
					text.push_back('.');
				AppendNumber(text, addr[i], 10, -1, -1, 0);
			}
		}
		AppendPadded(dest, text.data(), text.size(), width, flags);
	}
} // namespace

void AppendFormatToStdStringV(std::string& dest, const char* fmt, va_list args)
{
	// The conversions leave fmt on their last character, and this increment steps over it. A
	// continue inside the switch comes straight here, past the integer code below it.
	for (; *fmt != 0; ++fmt)
	{
		if (*fmt != '%')
		{
			dest.push_back(*fmt);
			continue;
		}

		unsigned flags = 0;
		for (bool more = true; more;)
		{
			// The increment comes first, so it skips the percent sign and then one flag per round,
			// stopping on the first character that is no flag.
			switch (*++fmt)
			{
				case '-': flags |= LeftJustify; break;
				case '+': flags |= Plus; break;
				case ' ': flags |= Space; break;
				case '#': flags |= Special; break;
				case '0': flags |= ZeroPad; break;
				default: more = false; break;
			}
		}

		// -1 stands for no width given, which 'p' tests for.
		int width = -1;
		if (IsDigit(*fmt))
			width = ParseDecimal(fmt);
		else if (*fmt == '*')
		{
			++fmt;
			width = va_arg(args, int);
			if (width < 0)
			{
				// A negative '*' width means left-justify by its absolute value; the lowest int
				// cannot be negated and becomes the highest.
				width = (width == INT32_MIN) ? INT32_MAX : -width;
				flags |= LeftJustify;
			}
		}

		int precision = -1;
		if (*fmt == '.')
		{
			++fmt;
			if (*fmt == '*')
			{
				++fmt;
				precision = va_arg(args, int);
			}
			else
				precision = ParseDecimal(fmt);
			if (precision < 0)
				precision = 0;
		}

		char qualifier = 0;
		if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L')
			qualifier = *fmt++;

		int base = 10;
		switch (*fmt)
		{
			case 'c':
			{
				const char c = static_cast<char>(va_arg(args, int));
				AppendPadded(dest, &c, 1, width, flags);
				continue;
			}

			case 's':
			{
				const char* text;
				size_t len;
				// "%hs" takes a pointer to a std::string, not a C string.
				if (qualifier == 'h')
				{
					const std::string* str = va_arg(args, const std::string*);
					text = str ? str->data() : "<NULL>";
					len = str ? str->size() : 6;
				}
				else
				{
					text = va_arg(args, const char*);
					if (text == nullptr)
						text = "<NULL>";
					// With a precision the scan stops there, so the text needs no terminator
					// within that many characters.
					len = (precision >= 0) ? strnlen(text, static_cast<size_t>(precision)) : std::strlen(text);
				}
				if (precision >= 0 && len > static_cast<size_t>(precision))
					len = static_cast<size_t>(precision);
				AppendPadded(dest, text, len, width, flags);
				continue;
			}

			case 'p':
				// Without a width, pointers are zero-filled to eight digits, 0x1234 giving
				// "00001234"; longer values are not cut.
				if (width == -1)
				{
					width = 8;
					flags |= ZeroPad;
				}
				AppendNumber(dest, reinterpret_cast<uintptr_t>(va_arg(args, void*)), 16, width, precision, flags);
				continue;

			// Stores the whole length of dest, including text it held before the call.
			case 'n':
				*va_arg(args, int*) = static_cast<int>(dest.size());
				continue;

			case 'A':
				flags |= UpperCase;
				// fall through
			case 'a':
				AppendAddress(dest, va_arg(args, const unsigned char*), qualifier == 'l', width, flags);
				continue;

			case 'o': base = 8; break;
			case 'X':
				flags |= UpperCase;
				base = 16;
				break;
			case 'x': base = 16; break;
			case 'd':
			case 'i': flags |= Signed; break;
			case 'u': break;

			case 'e':
			case 'E':
			case 'f':
			case 'g':
			case 'G':
				AppendFloat(dest, va_arg(args, double), *fmt, width, precision, flags);
				continue;

			case '%':
				dest.push_back('%');
				continue;

			default:
				dest.push_back('%');
				// A lone percent sign at the end must return here, since the loop's increment
				// would step past the terminator.
				if (*fmt == 0)
					return;
				dest.push_back(*fmt);
				continue;
		}

		// Signed values are sign-extended so that AppendNumber sees the minus, while unsigned ones
		// are zero-extended, so -1 under "%x" prints ffffffff. 'L' is the qualifier that fetches
		// 64 bits; 'h' and 'l' read an int-sized argument.
		uint64_t num;
		if (qualifier == 'L')
			num = va_arg(args, unsigned long long);
		else if (flags & Signed)
			num = static_cast<uint64_t>(static_cast<int64_t>(va_arg(args, int)));
		else
			num = va_arg(args, unsigned int);
		AppendNumber(dest, num, base, width, precision, flags);
	}
}

void AppendFormatToStdString(std::string& dest, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	AppendFormatToStdStringV(dest, fmt, args);
	va_end(args);
}

void FormatToStdStringV(std::string& dest, const char* fmt, va_list args)
{
	// Cleared before the arguments are read, so none of them may point into dest.
	dest.clear();
	dest.reserve(96);
	AppendFormatToStdStringV(dest, fmt, args);
}

void FormatToStdString(std::string& dest, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	FormatToStdStringV(dest, fmt, args);
	va_end(args);
}
