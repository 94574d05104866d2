/*
 * Compiles expression text to postfix and evaluates it against registers, labels and memory.
 * ExpressionCompile reads words and operators from left to right, holding operators on a stack
 * until their operands are out; ExpressionEvaluate then runs the items over a stack of values.
 * Both reach the target through ExpressionFunctions and index one operator table. A failing step
 * returns false, mostly after leaving a message in a per-thread string that ExpressionLastError
 * hands out.
 */
#include "debugger/Expression.h"

#include "debugger/DebugInterface.h"
#include "debugger/SymbolMap.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <strings.h>

// Each row holds text, priority, operand count and whether it is a sign. Rows are indexed by the
// EXOP_ codes, so their order must match. A higher priority binds tighter. ":" takes all three
// operands of a conditional, so "?" takes none. The last two rows are not matched in text.
const ExpressionOperator expressionOperators[ExpressionOperatorCount] = {
	{"(", 25, 0, false},
	{")", 25, 0, false},
	{"[", 4, 0, false},
	{"]", 4, 0, false},
	{",", 5, 2, false},
	{"+", 22, 1, true},
	{"-", 22, 1, true},
	{"~", 22, 1, false},
	{"!", 22, 1, false},
	{"*", 21, 2, false},
	{"/", 21, 2, false},
	{"%", 21, 2, false},
	{"+", 20, 2, false},
	{"-", 20, 2, false},
	{"<<", 19, 2, false},
	{">>", 19, 2, false},
	{">=", 18, 2, false},
	{">", 18, 2, false},
	{"<=", 18, 2, false},
	{"<", 18, 2, false},
	{"==", 17, 2, false},
	{"!=", 17, 2, false},
	{"&", 16, 2, false},
	{"^", 15, 2, false},
	{"|", 14, 2, false},
	{"&&", 13, 2, false},
	{"||", 12, 2, false},
	{"?", 10, 0, false},
	{":", 11, 3, false},
	{"", 0, 0, false},
	{"[]", 0, 1, false},
};

namespace
{
	// Words and error texts are held to the 255 characters of the buffers
	// they once had.
	constexpr size_t MaxText = 255;

	thread_local std::string expressionError;

	// Returns false in every case, so a caller can report and leave in one statement.
	bool Fail(const char* format, ...)
	{
		char text[MaxText + 1];
		va_list args;
		va_start(args, format);
		std::vsnprintf(text, sizeof(text), format, args);
		va_end(args);
		expressionError = text;
		return false;
	}

	bool FailWith(const std::string& text)
	{
		// Copied as it stands, not used as a format, so a "%" in the text is harmless.
		expressionError = text.substr(0, MaxText);
		return false;
	}

	// "what \"word\"": a word too long for the text is cut inside its
	// quotes, so the message keeps its closing quote.
	bool FailQuoting(const char* what, const std::string& word)
	{
		const std::string head = std::string(what) + " \"";
		// For "Invalid number" the head is 16 characters, which leaves 238 for the word and 1 for
		// the closing quote: 255 in all.
		expressionError = head + word.substr(0, MaxText - head.size() - 1) + "\"";
		return false;
	}

	bool ParseDigits(const std::string& digits, unsigned base, uint64_t& value)
	{
		// No digits at all give 0 and succeed, so "0x" alone is 0. Longer values wrap, keeping the
		// low 64 bits.
		value = 0;
		for (char c : digits)
		{
			const char l = char(std::tolower((unsigned char)c));
			unsigned digit;
			if (l >= '0' && l <= '9')
				digit = unsigned(l - '0');
			else if (l >= 'a' && l <= 'f')
				digit = unsigned(l - 'a' + 10);
			else
				return false;
			if (digit >= base)
				return false;
			value = value * base + digit;
		}
		return true;
	}

	bool IsPrefixOperator(int op) { return op >= EXOP_SIGNPLUS && op <= EXOP_LOGNOT; }
} // namespace

// --------------------------------------------------------------------------------------
//  ExpressionFunctions
// --------------------------------------------------------------------------------------
bool ExpressionFunctions::ParseReference(const char* name, uint64_t& reference)
{
	// Numbers the registers 0 to 31, then pc, hi and lo as 32 to 34; GetReferenceValue relies on
	// the same numbering. Case is ignored.
	for (uint32_t i = 0; i < 32; ++i)
	{
		char numbered[8];
		std::snprintf(numbered, sizeof(numbered), "r%u", i);
		if (strcasecmp(name, numbered) == 0 || strcasecmp(name, m_cpu->GetRegisterName(0, i)) == 0)
		{
			reference = i;
			return true;
		}
	}
	static const char* const special[3] = {"pc", "hi", "lo"};
	for (uint32_t i = 0; i < 3; ++i)
		if (strcasecmp(name, special[i]) == 0)
		{
			reference = 32 + i;
			return true;
		}
	return false;
}

bool ExpressionFunctions::ParseSymbol(const char* name, uint64_t& value)
{
	uint32_t address;
	if (!symbolMap.GetLabelValue(name, address))
		return false;
	value = address;
	return true;
}

uint64_t ExpressionFunctions::GetReferenceValue(uint64_t reference)
{
	// Only the low 64 bits of a register are used.
	if (reference < 32)
		return m_cpu->GetRegister(0, uint32_t(reference)).UD[0];
	switch (reference)
	{
		case 32: return m_cpu->GetPc();
		case 33: return m_cpu->GetHi().UD[0];
		case 34: return m_cpu->GetLo().UD[0];
		default: return ~0ull;
	}
}

uint32_t ExpressionFunctions::GetReferenceType(uint64_t reference)
{
	// The references ParseReference gives, 0 to 34, have neither of these bits set, so they count
	// as integers.
	return (reference & 0x5000) ? ExpressionTypeFloat : 0;
}

bool ExpressionFunctions::GetMemoryValue(uint32_t address, int size, uint64_t& value, std::string& error)
{
	// Must come before the alignment test, which would otherwise divide by a size of 0.
	if (size != 1 && size != 2 && size != 4 && size != 8)
	{
		error = "Invalid memory access size " + std::to_string(size);
		return false;
	}
	if (address % uint32_t(size) != 0)
	{
		error = "Invalid memory access (unaligned)";
		return false;
	}
	switch (size)
	{
		case 1: value = m_cpu->Read8(address); break;
		case 2: value = m_cpu->Read16(address); break;
		case 4: value = m_cpu->Read32(address); break;
		default: value = m_cpu->Read64(address); break;
	}
	return true;
}

// --------------------------------------------------------------------------------------
//  Words
// --------------------------------------------------------------------------------------
bool ExpressionIsWordChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '.' ||
		c == '@' || c == '_';
}

bool ExpressionParseNumber(const std::string& word, uint64_t& value)
{
	// Prefixes are tried before suffixes, and a number with neither is hexadecimal: "10" is 16,
	// while "0o17" and "17o" are both 15. There is no decimal form without a dot.
	auto startsWith = [&](const char* prefix) { return strncasecmp(word.c_str(), prefix, std::strlen(prefix)) == 0; };
	if (startsWith("0x"))
		return ParseDigits(word.substr(2), 16, value);
	if (startsWith("$"))
		return ParseDigits(word.substr(1), 16, value);
	if (startsWith("0o"))
		return ParseDigits(word.substr(2), 8, value);
	if (word.empty() || !std::isdigit((unsigned char)word[0]))
		return false;
	// Neither "o" nor "h" is a hex digit, so a suffix cannot be mistaken for part of the number.
	const char last = char(std::tolower((unsigned char)word.back()));
	if (last == 'o')
		return ParseDigits(word.substr(0, word.size() - 1), 8, value);
	if (last == 'h')
		return ParseDigits(word.substr(0, word.size() - 1), 16, value);
	return ParseDigits(word, 16, value);
}

bool ExpressionParseFloat(const std::string& word, float& value)
{
	// Only decimal digits with exactly one dot make a float, so "15" is left to the hex parser
	// while "1.5" is decimal.
	size_t dots = 0;
	for (char c : word)
	{
		if (c == '.')
			++dots;
		else if (!std::isdigit((unsigned char)c))
			return false;
	}
	if (dots != 1)
		return false;
	std::istringstream in(word == "." ? "0" : word);
	// The classic locale keeps "." as the decimal point whatever the program's locale is.
	in.imbue(std::locale::classic());
	double parsed = 0;
	in >> parsed;
	value = float(parsed);
	return true;
}

int ExpressionFindOperator(const char* text, int lastOperator, size_t& length)
{
	int best = EXOP_NONE;
	length = 0;
	// After a number, word or closing bracket a "+" or "-" joins two operands, so the sign rows
	// are skipped.
	const bool afterOperand = lastOperator == EXOP_NUMBER || lastOperator == EXOP_BRACKR;
	for (int i = 0; i <= EXOP_TERTELSE; ++i)
	{
		const ExpressionOperator& op = expressionOperators[i];
		if (op.sign && afterOperand)
			continue;
		const size_t n = std::strlen(op.text);
		// The longest text wins, so "<<" beats "<" and "!=" beats "!". On equal length the earlier
		// row stays, which picks the sign over the binary operator wherever a sign is allowed.
		if (n > length && std::strncmp(text, op.text, n) == 0)
		{
			best = i;
			length = n;
		}
	}
	return best;
}

// --------------------------------------------------------------------------------------
//  Compile
// --------------------------------------------------------------------------------------
bool ExpressionCompile(const char* text, ExpressionFunctions& functions, PostfixExpression& out)
{
	// Drops the message of an earlier expression. On failure, out keeps the items written so far
	// and must not be evaluated.
	expressionError.clear();
	out.clear();
	std::vector<int> stack;
	int lastOperator = EXOP_NONE;
	const size_t length = std::strlen(text);
	size_t pos = 0;
	while (pos < length)
	{
		const char c = text[pos];
		if (c == ' ' || c == '\t')
		{
			++pos;
			continue;
		}
		const char lower = char(std::tolower((unsigned char)c));
		// The first character decides the kind: a digit makes the word a number and nothing else,
		// so "a0" is looked up as a name while "0a0" is a hex value. "$", "." and "_" count only
		// further inside a word.
		if ((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'z') || lower == '@')
		{
			const size_t begin = pos;
			while (pos < length && ExpressionIsWordChar(text[pos]))
				++pos;
			const std::string word(text + begin, pos - begin);
			const bool number = lower >= '0' && lower <= '9';
			uint64_t value;
			float f;
			if (word.size() > MaxText)
				return FailQuoting(number ? "Invalid number" : "Invalid symbol", word);
			// Floats go first because the integer parser rejects the dot. Registers are later
			// tried before labels, so a label named like a register is hidden by it. A register is
			// stored as a reference and read at evaluation, but a label's address is fixed here.
			if (number && ExpressionParseFloat(word, f))
			{
				uint32_t bits;
				std::memcpy(&bits, &f, 4);
				out.push_back({EXCOMM_CONST_FLOAT, bits});
			}
			else if (number && ExpressionParseNumber(word, value))
				out.push_back({EXCOMM_CONST, value});
			else if (number)
				return FailQuoting("Invalid number", word);
			else if (functions.ParseReference(word.c_str(), value))
				out.push_back({EXCOMM_REF, value});
			else if (functions.ParseSymbol(word.c_str(), value))
				out.push_back({EXCOMM_CONST, value});
			else
				return FailQuoting("Invalid symbol", word);
			lastOperator = EXOP_NUMBER;
			continue;
		}

		size_t opLength;
		const int op = ExpressionFindOperator(text + pos, lastOperator, opLength);
		if (op == EXOP_NONE)
			return FailQuoting("Invalid operator at", text + pos);
		pos += opLength;
		lastOperator = op;
		switch (op)
		{
			case EXOP_BRACKL:
			case EXOP_MEML:
				stack.push_back(op);
				break;
			case EXOP_BRACKR:
			case EXOP_MEMR:
			{
				const int open = op == EXOP_BRACKR ? EXOP_BRACKL : EXOP_MEML;
				for (;;)
				{
					if (stack.empty())
						return Fail(op == EXOP_BRACKR ? "Closing parenthesis without opening one" : "Closing bracket without opening one");
					const int top = stack.back();
					stack.pop_back();
					if (top == open)
						break;
					// Operators opened since the bracket go out newest first, the order in which
					// they must be applied.
					out.push_back({EXCOMM_OP, uint64_t(top)});
				}
				if (op == EXOP_MEMR)
				{
					out.push_back({EXCOMM_OP, EXOP_MEM});
					// The value read from memory is an operand, so the "-" in "[100]-4" subtracts
					// instead of negating.
					lastOperator = EXOP_NUMBER;
				}
				break;
			}
			default:
				// A prefix operator comes where an operand is awaited: every
				// operator on the stack still waits for it, so nothing pops
				// (chained prefixes bind right to left).
				if (!IsPrefixOperator(op))
					while (!stack.empty() && stack.back() != EXOP_BRACKL && stack.back() != EXOP_MEML &&
						expressionOperators[stack.back()].priority >= expressionOperators[op].priority)
					{
						// Popping on equal priority groups from the left: "8-4-2" becomes 8 4 - 2
						// -, which is 2. In "2+3*4" the "+" is weaker and stays, giving 2 3 4 * +.
						out.push_back({EXCOMM_OP, uint64_t(stack.back())});
						stack.pop_back();
					}
				stack.push_back(op);
				break;
		}
	}
	while (!stack.empty())
	{
		const int top = stack.back();
		stack.pop_back();
		// Only an open "(" is an error; a "[" left over goes to the output, where
		// ExpressionEvaluate passes over it.
		if (top == EXOP_BRACKL)
			return Fail("Parenthesis not closed");
		out.push_back({EXCOMM_OP, uint64_t(top)});
	}
	return true;
}

// --------------------------------------------------------------------------------------
//  Evaluate
// --------------------------------------------------------------------------------------
namespace
{
	struct Value
	{
		uint64_t bits;
		bool isFloat; // came straight from a float literal or float register
	};

	float AsFloat(const Value& v)
	{
		if (v.isFloat)
		{
			// A float is kept as its 32-bit pattern in the low half of bits.
			const uint32_t low = uint32_t(v.bits);
			float f;
			std::memcpy(&f, &low, 4);
			return f;
		}
		// Integers are read as signed here, so all 64 bits set means -1.0.
		return float(int64_t(v.bits));
	}

	uint64_t FromFloat(float f)
	{
		// Converting NaN or an out-of-range float to an integer is undefined in C++, so these
		// cases get fixed results. Other values lose their fraction towards zero: -2.5 gives -2.
		if (std::isnan(f))
			return 0;
		if (f >= 9223372036854775807.0f)
			return uint64_t(INT64_MAX);
		if (f <= -9223372036854775808.0f)
			return uint64_t(INT64_MIN);
		return uint64_t(int64_t(f));
	}

	uint64_t Shift(uint64_t a, uint64_t b, bool left)
	{
		// C++ leaves shifts of a 64-bit value by 64 or more undefined. The right shift fills with
		// zeros.
		if (b >= 64)
			return 0;
		return left ? a << b : a >> b;
	}
} // namespace

bool ExpressionEvaluate(const PostfixExpression& postfix, ExpressionFunctions& functions, uint64_t& result)
{
	std::vector<Value> stack;
	// Once a float item is read, this stays set for the rest of the expression. Each float result
	// is still cut to an integer before the next step: "1.5*1.5*4" is 2.25, then 2, then 8. A lone
	// "1.5" returns its bit pattern.
	bool useFloat = false;
	for (size_t i = 0; i < postfix.size(); ++i)
	{
		const PostfixItem& item = postfix[i];
		if (item.kind == EXCOMM_CONST)
		{
			stack.push_back({item.value, false});
			continue;
		}
		if (item.kind == EXCOMM_CONST_FLOAT)
		{
			useFloat = true;
			stack.push_back({item.value, true});
			continue;
		}
		if (item.kind == EXCOMM_REF)
		{
			const bool isFloat = functions.GetReferenceType(item.value) == ExpressionTypeFloat;
			useFloat |= isFloat;
			stack.push_back({functions.GetReferenceValue(item.value), isFloat});
			continue;
		}

		const int op = int(item.value);
		if (op == EXOP_MEML)
			continue; // an unclosed "[" means nothing
		// "?" is valid only directly after ":", which consumes it below. The range test must come
		// before the table is indexed.
		if (op == EXOP_TERTIF || op < 0 || op >= ExpressionOperatorCount)
			return false;
		const int count = expressionOperators[op].operands;
		if (stack.size() < size_t(count))
			return Fail("Not enough arguments");
		// Operands come off in reverse: for "8-3", b is 3 and a is 8. The third, c, is used by the
		// conditional alone.
		Value b = {0, false}, a = {0, false}, c = {0, false};
		if (count >= 1)
			b = stack.back(), stack.pop_back();
		if (count >= 2)
			a = stack.back(), stack.pop_back();
		if (count >= 3)
			c = stack.back(), stack.pop_back();

		const bool inFloat = useFloat;
		auto floatResult = [](float f) { return Value{FromFloat(f), false}; };
		auto truth = [](bool t) { return Value{t ? 1u : 0u, false}; };
		Value r = {0, false};
		switch (op)
		{
			case EXOP_SIGNPLUS: r = b; break;
			case EXOP_SIGNMINUS: r = inFloat ? floatResult(-AsFloat(b)) : Value{0 - b.bits, false}; break;
			case EXOP_BITNOT: r = {~b.bits, false}; break;
			case EXOP_LOGNOT: r = truth(b.bits == 0); break;
			case EXOP_MUL: r = inFloat ? floatResult(AsFloat(a) * AsFloat(b)) : Value{a.bits * b.bits, false}; break;
			// The float 0.0 has all bits clear, so this test catches it in float mode as well.
			case EXOP_DIV:
				if (b.bits == 0)
					return Fail("Division by zero");
				// Integer division is unsigned, as are the integer comparisons below, so "-1 > 1"
				// is true there. In float mode both sides are signed.
				r = inFloat ? floatResult(AsFloat(a) / AsFloat(b)) : Value{a.bits / b.bits, false};
				break;
			case EXOP_MOD:
				if (b.bits == 0)
					return Fail("Modulo by zero");
				r = {a.bits % b.bits, false};
				break;
			case EXOP_ADD: r = inFloat ? floatResult(AsFloat(a) + AsFloat(b)) : Value{a.bits + b.bits, false}; break;
			case EXOP_SUB: r = inFloat ? floatResult(AsFloat(a) - AsFloat(b)) : Value{a.bits - b.bits, false}; break;
			case EXOP_SHL: r = {Shift(a.bits, b.bits, true), false}; break;
			case EXOP_SHR: r = {Shift(a.bits, b.bits, false), false}; break;
			case EXOP_GREATEREQUAL: r = truth(inFloat ? AsFloat(a) >= AsFloat(b) : a.bits >= b.bits); break;
			case EXOP_GREATER: r = truth(inFloat ? AsFloat(a) > AsFloat(b) : a.bits > b.bits); break;
			case EXOP_LOWEREQUAL: r = truth(inFloat ? AsFloat(a) <= AsFloat(b) : a.bits <= b.bits); break;
			case EXOP_LOWER: r = truth(inFloat ? AsFloat(a) < AsFloat(b) : a.bits < b.bits); break;
			case EXOP_EQUAL: r = truth(a.bits == b.bits); break;
			case EXOP_NOTEQUAL: r = truth(a.bits != b.bits); break;
			case EXOP_BITAND: r = {a.bits & b.bits, false}; break;
			case EXOP_XOR: r = {a.bits ^ b.bits, false}; break;
			case EXOP_BITOR: r = {a.bits | b.bits, false}; break;
			// Both sides have already been evaluated, so "&&" and "||" do not shield the right
			// side: an error in it still fails the expression.
			case EXOP_LOGAND: r = truth(a.bits != 0 && b.bits != 0); break;
			case EXOP_LOGOR: r = truth(a.bits != 0 || b.bits != 0); break;
			case EXOP_MEMSIZE:
			{
				// "[100,2]" compiles to 100, 2, ",", "[]". The "," does the sized read itself and
				// skips the "[]" after it, which would otherwise read again from the result.
				if (i + 1 >= postfix.size() || postfix[i + 1].kind != EXCOMM_OP || postfix[i + 1].value != EXOP_MEM)
					return Fail("Invalid memsize operator");
				++i;
				std::string error;
				uint64_t value;
				// A size too big for int becomes -1 and is refused; cut to 32 bits, 0x100000002
				// would pass as 2.
				if (!functions.GetMemoryValue(uint32_t(a.bits), int(b.bits > 0x7FFFFFFF ? -1 : int64_t(b.bits)), value, error))
					return FailWith(error);
				r = {value, false};
				break;
			}
			case EXOP_MEM:
				// Without a size the read is one 32-bit word, zero-extended, at the low 32 bits of
				// the address.
				if (b.bits % 4 != 0)
					return Fail("Invalid memory access (unaligned)");
				r = {functions.Cpu()->Read32(uint32_t(b.bits)), false};
				break;
			case EXOP_TERTELSE:
				// "c?a:b" compiles to c a b : ?, so the "?" must follow at once. Both branches
				// have been computed by now: "0?1/0:5" fails with a division by zero.
				if (i + 1 >= postfix.size() || postfix[i + 1].kind != EXCOMM_OP || postfix[i + 1].value != EXOP_TERTIF)
					return Fail("Invalid tertiary operator");
				++i;
				r = c.bits != 0 ? a : b;
				break;
			default:
				return false; // ")" and "]" never reach the output
		}
		stack.push_back(r);
	}
	// An empty expression leaves no value and "1 2" leaves two; both fail here without setting a
	// message.
	if (stack.size() != 1)
		return false;
	result = stack.back().bits;
	return true;
}

const char* ExpressionLastError()
{
	// Covers failures that set no text. The returned pointer refers to this thread's string, so
	// copy it before compiling or evaluating again.
	if (expressionError.empty())
		expressionError = "Invalid expression";
	return expressionError.c_str();
}

// --------------------------------------------------------------------------------------
//  DebugInterface
// --------------------------------------------------------------------------------------
bool DebugInterface::CompileExpression(const char* text, PostfixExpression& postfix)
{
	ExpressionFunctions functions(this);
	return ExpressionCompile(text, functions, postfix);
}

bool DebugInterface::EvaluateExpression(const PostfixExpression& postfix, uint64_t& result)
{
	// The postfix holds register references rather than values, so it can be evaluated repeatedly
	// and reads the current registers and memory each time.
	ExpressionFunctions functions(this);
	return ExpressionEvaluate(postfix, functions, result);
}
