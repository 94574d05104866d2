#pragma once

// Debugger expressions: small C-like expressions typed wherever the debugger
// asks for an address or a value ("sp+10", "[a0, 2]", "r3 == 5 ? 1 : 0").
// A plain number is hexadecimal. Names are CPU registers (references,
// read at evaluation) or labels of the symbol map; brackets read memory.
// An expression compiles once into postfix items and evaluates as often as
// needed (a breakpoint condition on the core thread).
//
// Floats: a float literal ("1.5") is an item holding its single-precision
// bits, and evaluating it alone gives those bits. Once a float literal or a
// float register reference has been met, the float operators (unary "-",
// "*", "/", binary "+" and "-", "<", "<=", ">", ">=") read an operand that
// came straight from such an item as its bits, and any other operand by
// converting its integer value (signed 64-bit) to float; their float
// result comes back as an integer through a saturating conversion to signed
// 64 bits (truncating; NaN gives 0), comparisons as 1 or 0. "%", shifts,
// "==", "!=", the bitwise and the logical operators stay integer.
//
// The last error is kept per thread, so a failing breakpoint condition on
// the core thread leaves the GUI's message alone.

#include <cstdint>
#include <string>
#include <vector>

class DebugInterface;

enum PostfixItemKind : uint32_t
{
	EXCOMM_CONST = 0,       // an integer
	EXCOMM_CONST_FLOAT = 1, // single-precision bits in the low word
	EXCOMM_REF = 2,         // a register reference
	EXCOMM_OP = 3,          // an index into the operator table
};

struct PostfixItem
{
	uint32_t kind;
	uint64_t value;
};

using PostfixExpression = std::vector<PostfixItem>;

// The operator table; index 29 marks that the last token was an operand,
// 30 is the memory read that "]" produces, 31 no operator.
struct ExpressionOperator
{
	const char* text;
	int priority; // higher binds tighter
	int operands;
	bool sign; // the unary "+"/"-", skipped after an operand or ")"
};
constexpr int ExpressionOperatorCount = 31;
extern const ExpressionOperator expressionOperators[ExpressionOperatorCount];

enum ExpressionOperatorIndex : int
{
	EXOP_BRACKL = 0,
	EXOP_BRACKR = 1,
	EXOP_MEML = 2,
	EXOP_MEMR = 3,
	EXOP_MEMSIZE = 4,
	EXOP_SIGNPLUS = 5,
	EXOP_SIGNMINUS = 6,
	EXOP_BITNOT = 7,
	EXOP_LOGNOT = 8,
	EXOP_MUL = 9,
	EXOP_DIV = 10,
	EXOP_MOD = 11,
	EXOP_ADD = 12,
	EXOP_SUB = 13,
	EXOP_SHL = 14,
	EXOP_SHR = 15,
	EXOP_GREATEREQUAL = 16,
	EXOP_GREATER = 17,
	EXOP_LOWEREQUAL = 18,
	EXOP_LOWER = 19,
	EXOP_EQUAL = 20,
	EXOP_NOTEQUAL = 21,
	EXOP_BITAND = 22,
	EXOP_XOR = 23,
	EXOP_BITOR = 24,
	EXOP_LOGAND = 25,
	EXOP_LOGOR = 26,
	EXOP_TERTIF = 27,
	EXOP_TERTELSE = 28,
	EXOP_NUMBER = 29,
	EXOP_MEM = 30,
	EXOP_NONE = 31,
};

// How compile and evaluate reach a CPU: one debug interface.
class ExpressionFunctions
{
public:
	explicit ExpressionFunctions(DebugInterface* cpu)
		: m_cpu(cpu)
	{
	}
	virtual ~ExpressionFunctions() = default;

	// "r0".."r31", the category-0 register names, "pc", "hi", "lo" (any case).
	virtual bool ParseReference(const char* name, uint64_t& reference);
	// A label of the symbol map (any case).
	virtual bool ParseSymbol(const char* name, uint64_t& value);
	virtual uint64_t GetReferenceValue(uint64_t reference);
	// 2 (float) for a reference with a bit of 0x5000, else 0.
	virtual uint32_t GetReferenceType(uint64_t reference);
	// Sizes 1, 2, 4, 8, aligned; the reason in error on failure.
	virtual bool GetMemoryValue(uint32_t address, int size, uint64_t& value, std::string& error);

	DebugInterface* Cpu() const { return m_cpu; }

private:
	DebugInterface* m_cpu;
};

constexpr uint32_t ExpressionTypeFloat = 2;

bool ExpressionIsWordChar(char c);
// 64-bit, wrapping: "0x"/"$" hexadecimal, "0o" octal, a suffix "o" octal or
// "h" hexadecimal, and hexadecimal without either ("10" is sixteen).
bool ExpressionParseNumber(const std::string& word, uint64_t& value);
// Only digits and exactly one ".": its single-precision value.
bool ExpressionParseFloat(const std::string& word, float& value);
// The longest operator text at the position (sign entries skipped after an
// operand or ")"), its length in length; EXOP_NONE when none matches.
int ExpressionFindOperator(const char* text, int lastOperator, size_t& length);

bool ExpressionCompile(const char* text, ExpressionFunctions& functions, PostfixExpression& out);
bool ExpressionEvaluate(const PostfixExpression& postfix, ExpressionFunctions& functions, uint64_t& result);
// The calling thread's last error; "Invalid expression" when there is none.
const char* ExpressionLastError();
