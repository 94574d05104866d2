/*
 * Pins down the messages, copying and rethrowing of the exception classes, and the ownership rules
 * of the two scoped pointers. A table of factories feeds two parameterised tests: one compares the
 * diagnostic and display texts, the other clones each object and rethrows the clone. A second
 * table maps error numbers to the class CreateFromErrno picks. The pointer tests share the counter
 * Tracked::alive, which has to be back at zero when a test ends because the next one counts from
 * there. One test joins both halves by carrying a cloned exception from a worker thread to its
 * parent.
 */
#include "Utilities/Exceptions.h"
#include "Utilities/ScopedPtr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <typeinfo>

using namespace Exception;

namespace
{
	// Fills the two messages without going through a class's own constructor texts.
	template <typename T>
	T WithMessages(T ex, const wxString& diag, const wxString& user)
	{
		// The setters run as plain statements and ex itself is returned, so the result is a full T
		// whatever type a setter returns.
		ex.SetDiagnosticMessage(diag);
		ex.SetUserMessage(user);
		return ex;
	}

	// One row: a factory plus the exact texts expected from the two formatters. The caller owns
	// what make returns, and both tests call it, so it has to allocate a new object each time.
	struct TextCase
	{
		const char* name;
		std::function<BaseException*()> make;
		const wchar_t* diagnostic;
		const wchar_t* display;
	};

	// GoogleTest finds this overload through the argument's namespace and prints the row's name in
	// failure reports instead of the raw bytes of the struct.
	void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

	// Usable only where the text stands alone. The row that adds "\n\nd" spells the sentence out
	// again, since a pointer cannot be joined to a literal the way two adjacent literals are.
	const wchar_t* const NotEnoughVm =
		L"There is not enough virtual memory available, or necessary virtual memory mappings have already been "
		L"reserved by other processes, services, or DLLs.";

	// Rows come in variants because the texts depend on which messages are set. With only the
	// diagnostic "d" a RuntimeError displays "d", but with "u" set as well it displays "u". A
	// CancelEvent shows its reason in both forms and drops the user text. Rows that take the
	// address of a setter's result rely on the setter returning a reference to the same heap
	// object.
	const TextCase TextCases[] = {
		{"RuntimeErrorEmpty", [] { return new RuntimeError(); }, L"", L""},
		{"RuntimeErrorDiagOnly", [] { return new RuntimeError(WithMessages(RuntimeError(), L"d", L"")); }, L"d", L"d"},
		{"RuntimeErrorBoth", [] { return new RuntimeError(WithMessages(RuntimeError(), L"d", L"u")); }, L"d", L"u"},
		{"RuntimeErrorFromStl", [] { return new RuntimeError(std::runtime_error("boom"), L"ctx"); },
			L"STL Runtime Error (ctx): boom", L"STL Runtime Error (ctx): boom"},
		{"RuntimeErrorFromStlNoContext", [] { return new RuntimeError(std::runtime_error("caf\xC3\xA9")); },
			L"STL Runtime Error: caf\u00E9", L"STL Runtime Error: caf\u00E9"},
		{"CancelEventDefault", [] { return new CancelEvent(); }, L"Action canceled: No reason given.",
			L"Action canceled: No reason given."},
		{"CancelEventReason", [] { return new CancelEvent(WithMessages(CancelEvent(L"x"), L"x", L"ignored")); },
			L"Action canceled: x", L"Action canceled: x"},
		{"StartupAborted", [] { return new StartupAborted(L"no bios"); }, L"Action canceled: Startup aborted: no bios",
			L"Action canceled: Startup aborted: no bios"},
		{"OutOfMemoryEmpty", [] { return new OutOfMemory(); }, L"Out of memory", L"Oh noes! Out of memory!"},
		{"OutOfMemoryDescribed", [] { return new OutOfMemory(L"buf"); }, L"Out of memory while allocating 'buf'",
			L"Oh noes! Out of memory!"},
		{"OutOfMemoryFull", [] { return new OutOfMemory(WithMessages(OutOfMemory(L"buf"), L"d", L"u")); },
			L"Out of memory while allocating 'buf':\nd", L"Oh noes! Out of memory!\n\nu"},
		{"VmConflictDescribed", [] { return new VirtualMemoryMapConflict(L"res"); },
			L"Virtual memory map failed while reserving 'res'", NotEnoughVm},
		{"VmConflictEmptyWithDiag",
			[] { return &(new VirtualMemoryMapConflict())->SetDiagnosticMessage(L"d"); },
			L"Virtual memory map failed:\nd", L"There is not enough virtual memory available, or necessary virtual "
											  L"memory mappings have already been reserved by other processes, "
											  L"services, or DLLs.\n\nd"},
		{"ParseError", [] { return new ParseError(); }, L"Parse error", L"Parse error"},
		{"HardwareDeficiency", [] { return new HardwareDeficiency(); },
			L"Your machine's hardware is incapable of running Kolvo.  Sorry dood.",
			L"Your machine's hardware is incapable of running Kolvo.  Sorry dood."},
		{"WinApiErrorNoCode",
			[] {
				// The error number comes from errno, so a value left over from earlier calls would
				// select the numbered text instead of this one.
				errno = 0;
				return new WinApiError();
			},
			L"Unspecified Windows API error.\n\tNo valid error number was assigned to this exception!",
			L"\n\nNo valid error number was assigned to this exception!"},
		{"WinApiErrorWithCode",
			[] {
				// ENOENT is 2 on Linux, hence "Win32 Error #2" with the C library's wording. It is
				// set right before construction so that no other library call comes between.
				errno = ENOENT;
				WinApiError* ex = new WinApiError();
				// The display form puts this text first, then a blank line and the error line. The
				// diagnostic form does not contain it.
				ex->SetUserMessage(L"u");
				return ex;
			},
			L"Unspecified Windows API error.\n\tWin32 Error #2: No such file or directory",
			L"u\n\nWin32 Error #2: No such file or directory"},
		{"BadStreamUnnamed", [] { return new BadStream(); }, L"Path: [Unnamed or unknown]",
			L"Path: [Unnamed or unknown]"},
		{"BadStreamFull", [] { return new BadStream(WithMessages(BadStream(L"f"), L"d", L"u")); }, L"Path: f\nd",
			L"Path: f\nu"},
		{"CannotCreateStream", [] { return new CannotCreateStream(L"f"); }, L"File could not be created.\nPath: f",
			L"A file could not be created.\nPath: f"},
		{"FileNotFound", [] { return new FileNotFound(L"f"); }, L"File not found.\nPath: f",
			L"File not found.\nPath: f"},
		{"AccessDeniedWithDiag", [] { return &(new AccessDenied(L"f"))->SetDiagnosticMessage(L"d"); },
			L"Permission denied to file.\nPath: f\nd",
			L"Permission denied while trying to open file, likely due to insufficient user account rights.\nPath: f"},
		{"EndOfStreamEmpty", [] { return new EndOfStream(); },
			L"Unexpected end of file or stream.\nPath: [Unnamed or unknown]",
			L"Unexpected end of file or stream encountered.  File is probably truncated or corrupted.\nPath: "
			L"[Unnamed or unknown]"},
		{"BiosLoadFailed", [] { return new BiosLoadFailed(WithMessages(BiosLoadFailed(L"bios"), L"d", L"u")); },
			L"Path: bios\nd", L"Path: bios\nu"},
		{"NotEnumerablePlugin", [] { return new NotEnumerablePlugin(L"p.so"); },
			L"File is not a Kolvo plugin\nPath: p.so", L"Path: p.so"},
		{"CannotApplySettings", [] { return new CannotApplySettings(); },
			L"Cannot apply new settings, one of the settings is invalid.",
			L"Cannot apply new settings, one of the settings is invalid."},
	};

	class ExceptionTextTest : public ::testing::TestWithParam<TextCase>
	{
	};

	TEST_P(ExceptionTextTest, BothTexts)
	{
		// The object is deleted through its base pointer, which needs a virtual destructor in
		// BaseException.
		std::unique_ptr<BaseException> ex(GetParam().make());
		// Converting both sides to std::wstring compares the characters. The row holds bare
		// pointers, whose addresses say nothing about the text.
		EXPECT_EQ(std::wstring(GetParam().diagnostic), ex->FormatDiagnosticMessage().ToStdWstring());
		EXPECT_EQ(std::wstring(GetParam().display), ex->FormatDisplayMessage().ToStdWstring());
	}

	// The clone is thrown as the original's most-derived class with the same texts.
	TEST_P(ExceptionTextTest, CloneRethrowsAsItsOwnClass)
	{
		std::unique_ptr<BaseException> ex(GetParam().make());
		std::unique_ptr<BaseException> copy(ex->Clone());
		// With dereferenced pointers typeid reports the dynamic class, so a Clone inherited from a
		// parent and returning that parent's type is caught here. The test stops at once, as the
		// later checks assume equal classes.
		ASSERT_EQ(typeid(*ex), typeid(*copy));
		try
		{
			copy->Rethrow();
			FAIL() << "Rethrow returned";
		}
		catch (const BaseException& caught)
		{
			// Catching by reference keeps the thrown object whole. If Rethrow ran a parent's
			// "throw *this", the object would arrive cut down to that parent and this comparison
			// would fail.
			EXPECT_EQ(typeid(*ex), typeid(caught));
			EXPECT_EQ(ex->FormatDiagnosticMessage(), caught.FormatDiagnosticMessage());
			EXPECT_EQ(ex->FormatDisplayMessage(), caught.FormatDisplayMessage());
		}
	}

	// The row name becomes the end of the test name, as in
	// Classes/ExceptionTextTest.BothTexts/FileNotFound. Names therefore have to be unique and made
	// of letters, digits or underscores.
	INSTANTIATE_TEST_SUITE_P(Classes, ExceptionTextTest, ::testing::ValuesIn(TextCases),
		[](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

	TEST(Exceptions, ClonedFileNotFoundIsCaughtAsItselfAndAsBadStream)
	{
		// The temporary dies at the end of this statement, so the clone has to stand on its own.
		std::unique_ptr<BaseException> copy(FileNotFound(L"f").Clone());
		// One clone is thrown three times, so Rethrow must leave it intact. The checks also show
		// that handlers for BadStream and CannotCreateStream accept a FileNotFound, which means a
		// more specific handler has to be listed before them.
		EXPECT_THROW(copy->Rethrow(), FileNotFound);
		EXPECT_THROW(copy->Rethrow(), BadStream);
		EXPECT_THROW(copy->Rethrow(), CannotCreateStream);
	}

	TEST(Exceptions, ChainedSettersKeepTheThrownClass)
	{
		try
		{
			// A throw expression copies its operand by static type. If either setter returned a
			// reference to a parent class, the object would be sliced and end up in the catch-all
			// handler below.
			throw FileNotFound(L"a").SetStreamName("caf\xC3\xA9").SetDiagnosticMessage(L"d");
		}
		catch (const FileNotFound& ex)
		{
			// The narrow name is read as UTF-8: the two bytes C3 A9 become the single character
			// U+00E9.
			EXPECT_EQ(std::wstring(L"caf\u00E9"), ex.StreamName.ToStdWstring());
			EXPECT_EQ(L"d", ex.DiagnosticMessage());
			return;
		}
		catch (...)
		{
		}
		FAIL() << "the chained throw lost its class";
	}

	TEST(Exceptions, SetBothMessagesWithNullEmptiesBoth)
	{
		RuntimeError ex;
		ex.SetBothMessages(L"text");
		EXPECT_EQ(L"text", ex.DiagnosticMessage());
		EXPECT_EQ(L"text", ex.UserMessage());
		// Null counts as empty text. Both messages were filled first, so a call that merely
		// skipped null would leave "text" behind and fail.
		ex.SetBothMessages(nullptr);
		EXPECT_TRUE(ex.DiagnosticMessage().IsEmpty());
		EXPECT_TRUE(ex.UserMessage().IsEmpty());
	}

	TEST(Exceptions, CannotApplySettingsKeepsItsFieldsThroughClone)
	{
		// An arbitrary non-null address that is only compared. Nothing may dereference it.
		BaseApplicableConfigPanel* panel = reinterpret_cast<BaseApplicableConfigPanel*>(0x1234);
		CannotApplySettings ex(panel);
		EXPECT_TRUE(ex.Verbose);
		// Compiles only if SuppressMessage keeps the static class and Clone returns a
		// CannotApplySettings pointer. The copy has to carry the changed Verbose flag as well as
		// the panel.
		std::unique_ptr<CannotApplySettings> copy(ex.SuppressMessage().Clone());
		EXPECT_FALSE(copy->Verbose);
		EXPECT_EQ(panel, copy->Panel);
	}

	// The class is held as a pointer because std::type_info cannot be copied. The objects typeid
	// refers to live until the program ends, so the pointer stays valid.
	struct ErrnoCase
	{
		int error;
		const std::type_info* type;
		const wchar_t* diagnostic;
	};

	class CreateFromErrnoTest : public ::testing::TestWithParam<ErrnoCase>
	{
	};

	TEST_P(CreateFromErrnoTest, PicksClassAndMessage)
	{
		std::unique_ptr<BaseException> ex(CreateFromErrno(L"the/file", GetParam().error));
		// Compares the exact class, so a plain BadStream does not pass where AccessDenied is
		// expected.
		EXPECT_EQ(*GetParam().type, typeid(*ex));
		EXPECT_EQ(std::wstring(GetParam().diagnostic), ex->DiagnosticMessage().ToStdWstring());
		// The classes in the table are BadStream or derived from it, and the cast is what gives
		// access to StreamName. The assertion after it guards the dereference.
		BadStream* stream = dynamic_cast<BadStream*>(ex.get());
		ASSERT_NE(nullptr, stream);
		EXPECT_EQ(L"the/file", stream->StreamName);
	}

	// Errors 2 and 13 leave the diagnostic empty because their classes already state the reason
	// when formatted. Error 5 shows the fallback: a plain BadStream with the number in its text.
	INSTANTIATE_TEST_SUITE_P(Errors, CreateFromErrnoTest,
		::testing::Values(ErrnoCase{2, &typeid(FileNotFound), L""},
			ErrnoCase{9, &typeid(BadStream), L"Bad file number"},
			ErrnoCase{13, &typeid(AccessDenied), L""},
			ErrnoCase{17, &typeid(CannotCreateStream), L"File already exists"},
			ErrnoCase{22, &typeid(BadStream), L"Invalid argument? (likely caused by an unforgivable programmer error!)"},
			ErrnoCase{24, &typeid(CannotCreateStream), L"Too many open files"},
			ErrnoCase{32, &typeid(BadStream), L"Broken pipe"},
			ErrnoCase{5, &typeid(BadStream), L"General file/stream error [errno: 5]"}));

	// --------------------------------------------------------------------------------------
	//  Owning pointers
	// --------------------------------------------------------------------------------------
	// Counts live objects; optionally records whether its holder was already empty
	// when it was deleted.
	struct Tracked
	{
		// Tests compare this with absolute values, so an object leaked by one test would also
		// upset the following ones.
		static int alive;
		ScopedPtr<Tracked>* owner = nullptr;
		bool* ownerEmptyOnDelete = nullptr;

		Tracked() { ++alive; }
		virtual ~Tracked()
		{
			--alive;
			// Reads the holder, which therefore has to outlive the object. A holder that deleted
			// first and cleared its pointer afterwards would still report itself as non-empty
			// here.
			if (owner != nullptr && ownerEmptyOnDelete != nullptr)
				*ownerEmptyOnDelete = owner->IsEmpty();
		}
	};
	int Tracked::alive = 0;

	TEST(ScopedPtr, DeleteEmptiesTheHolderBeforeDeleting)
	{
		bool emptyDuringDelete = false;
		{
			ScopedPtr<Tracked> holder(new Tracked);
			holder->owner = &holder;
			holder->ownerEmptyOnDelete = &emptyDuringDelete;
			holder.Delete();
			EXPECT_TRUE(holder.IsEmpty());
		}
		EXPECT_TRUE(emptyDuringDelete);
		EXPECT_EQ(0, Tracked::alive);
	}

	TEST(ScopedPtr, ReassignToTheSameObjectKeepsIt)
	{
		{
			ScopedPtr<Tracked> holder(new Tracked);
			Tracked* same = holder.GetPtr();
			// Deleting the old object without comparing pointers would drop the count to 0 and
			// leave the holder with a dangling pointer.
			holder.Reassign(same);
			EXPECT_EQ(1, Tracked::alive);
			// The argument is built first, so the count goes from 1 to 2 and falls back to 1 when
			// the old object is deleted.
			holder.Reassign(new Tracked);
			EXPECT_EQ(1, Tracked::alive);
		}
		EXPECT_EQ(0, Tracked::alive);
	}

	TEST(LockedScopedPtr, ReassignDeletesThePreviousObjectOnlyWhenItDiffers)
	{
		{
			LockedScopedPtr<Tracked> holder;
			Tracked* first = new Tracked;
			holder.Reassign(first);
			holder.Reassign(first);
			EXPECT_EQ(1, Tracked::alive);
			holder.Reassign(new Tracked);
			EXPECT_EQ(1, Tracked::alive);
			// Detach passes ownership to the caller and empties the holder, so the object is
			// deleted once, by taken. A second Detach yields null.
			std::unique_ptr<Tracked> taken(holder.Detach());
			EXPECT_NE(nullptr, taken.get());
			EXPECT_TRUE(holder.IsEmpty());
			EXPECT_EQ(nullptr, holder.Detach());
		}
		EXPECT_EQ(0, Tracked::alive);
	}

	TEST(LockedScopedPtr, CarriesAnExceptionAcrossThreads)
	{
		LockedScopedPtr<BaseException> stored;
		std::thread worker([&] {
			try
			{
				throw EndOfStream(L"disc.iso").SetDiagnosticMessage(L"short read");
			}
			catch (const BaseException& ex)
			{
				// The caught exception ends with this handler, so a heap clone is what crosses to
				// the other thread.
				stored.Reassign(ex.Clone());
			}
		});
		// Joining first guarantees that the worker has stored its clone before Detach looks for
		// it.
		worker.join();

		std::unique_ptr<BaseException> taken(stored.Detach());
		ASSERT_NE(nullptr, taken.get());
		try
		{
			taken->Rethrow();
		}
		catch (const EndOfStream& ex)
		{
			EXPECT_EQ(L"Unexpected end of file or stream.\nPath: disc.iso\nshort read", ex.FormatDiagnosticMessage());
			return;
		}
		FAIL() << "not rethrown as EndOfStream";
	}

	TEST(ExitCpuExecute, IsNotABaseException)
	{
		// The extra parentheses stop the macro from splitting its argument at the template's
		// comma. Being unrelated to BaseException, an ExitCpuExecute passes through handlers
		// written for that class.
		EXPECT_FALSE((std::is_base_of<BaseException, ExitCpuExecute>::value));
		EXPECT_THROW(throw ExitCpuExecute(), ExitCpuExecute);
	}
} // namespace
