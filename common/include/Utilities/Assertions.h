#pragma once

// Condition checks. A failed check builds an AssertionOrigin in place and
// hands it to ReportAssertionFailure, which calls the replaceable
// AssertionHandler; the handler may ask for a debugger break. A failed check
// never ends the program by itself: execution carries on after the check.
//
//   kvAssert(cond)              always checked
//   kvAssertMsg(cond, msg)      always checked, with a message
//   kvAssertDev(cond, msg)      developer check, always checked
//   kvAssertDebug(cond, msg)    checked only in debug builds (no NDEBUG)
//   kvFail(msg), kvFailDev(msg) unconditional failure (condition "false")
//
// Messages are wide texts (wxChar* or wxString).

#include <wx/string.h>

// Turns a narrow literal (also one made by # or __FILE__) into a wide one.
#define KV_WIDEN2(s) L##s
#define KV_WIDEN(s) KV_WIDEN2(s)

// Where a check failed.
struct AssertionOrigin
{
	const wxChar* srcfile;   // source file as the build gives it
	const char* function;    // full function name, may be null
	const wxChar* condition; // tested expression, "false" for a failure; may be null
	int line;

	AssertionOrigin(const wxChar* _srcfile, int _line, const char* _function, const wxChar* _condition)
		: srcfile(_srcfile)
		, function(_function)
		, condition(_condition)
		, line(_line)
	{
	}

	// The report text: file and line, then function, thread, condition and
	// message lines (each only when present; the thread line always).
	wxString ToString(const wxChar* msg = nullptr) const;
};

// Handles a failed check; returns true to break into the debugger.
typedef bool AssertionHandlerFn(const AssertionOrigin& origin, const wxChar* msg);

// Writes the report to the debugger output (stderr here) and returns false.
bool AssertionFailedDefault(const AssertionOrigin& origin, const wxChar* msg);

// Process-wide; AssertionFailedDefault at start, replaced by the application.
extern AssertionHandlerFn* AssertionHandler;

// Called by every failed check. Reports nested deeper than two (a check that
// fails while handling a failure while handling a failure) are dropped.
void ReportAssertionFailure(const AssertionOrigin& origin, const wxChar* msg = nullptr);
void ReportAssertionFailure(const AssertionOrigin& origin, const wxString& msg);

// The calling thread's current assertion nesting depth (0 outside reports).
int GetAssertionDepth();

// A scope object over a counter: +1 on entry, -1 on every way out.
class RecursionGuard
{
public:
	int& Counter;

	explicit RecursionGuard(int& counter)
		: Counter(counter)
	{
		++Counter;
	}
	~RecursionGuard() { --Counter; }

	bool IsReentrant() const { return Counter > 1; }

	RecursionGuard(const RecursionGuard&) = delete;
	RecursionGuard& operator=(const RecursionGuard&) = delete;
};

#define KV_ASSERTION_ORIGIN(cond) AssertionOrigin(KV_WIDEN(__FILE__), __LINE__, __PRETTY_FUNCTION__, cond)

#define kvAssertMsg(cond, msg) \
	((cond) ? (void)0 : ReportAssertionFailure(KV_ASSERTION_ORIGIN(KV_WIDEN(#cond)), msg))
#define kvAssert(cond) kvAssertMsg(cond, (const wxChar*)nullptr)
#define kvAssertDev(cond, msg) kvAssertMsg(cond, msg)
#define kvFail(msg) ReportAssertionFailure(KV_ASSERTION_ORIGIN(L"false"), msg)
#define kvFailDev(msg) kvFail(msg)

#ifdef NDEBUG
#define kvAssertDebug(cond, msg) ((void)0)
#else
#define kvAssertDebug(cond, msg) kvAssertMsg(cond, msg)
#endif
