/*
 * Checks the plug-in exception classes in three ways: the texts they format, their place in the
 * class tree, and what survives cloning and rethrowing. A table pairs exceptions of many classes
 * with expected wide strings, and one test formats each entry through a BaseException pointer, so
 * the class-specific wording has to come from the object and not from the pointer's type. Class
 * relations are checked with type traits. The last test sends exceptions through Clone and Rethrow
 * and catches them by their concrete class, which fails if any step cuts them down to a base.
 */
#include "pluginhost/PluginExceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace
{
	using Exception::BaseException;

	// One row of the table. The exception is held by shared_ptr because a braced vector
	// initializer copies its elements, which a unique_ptr would not allow.
	struct FormatCase
	{
		const char* label;
		std::shared_ptr<BaseException> ex;
		const wchar_t* diagnostic;
		const wchar_t* display;
	};

	// T is deduced from the argument's static type, so a chain of setters must return the concrete
	// class for the right type to be copied. The copy goes to the heap because the argument is a
	// temporary that dies with the full expression.
	template <typename T>
	std::shared_ptr<BaseException> Make(const T& ex)
	{
		return std::make_shared<T>(ex);
	}

	// The cases also pin the id-to-name mapping: 0 gives GS, 1 PAD, 2 SPU2, 3 CDVD, 6 DEV9 and 8
	// Mcd, while 7 falls back to "Unknown".
	std::vector<FormatCase> FormatCases()
	{
		// A load error puts a blank line and the path after its message, even when the user
		// message is empty, so that display text starts with two newlines. Narrow names are read
		// as UTF-8: bytes C3 BC become U+00FC. The freeze and thaw diagnostics end in two newlines
		// although nothing follows them.
		return {
			{"init error names SPU2", Make(Exception::PluginInitError(2)), L"SPU2 plugin initialization failed!",
				L"SPU2 plugin failed to initialize.  Your system may have insufficient memory or resources needed."},
			{"init error for the memory card", Make(Exception::PluginInitError(8)), L"Mcd plugin initialization failed!",
				L"Mcd plugin failed to initialize.  Your system may have insufficient memory or resources needed."},
			{"open error names PAD", Make(Exception::PluginOpenError(1)), L"PAD plugin failed to open!",
				L"PAD plugin failed to open.  Your computer may have insufficient resources, or incompatible hardware/drivers."},
			{"generic plugin error", Make(Exception::PluginError(4)), L"Generic plugin error!", L""},
			{"load error appends the path",
				Make(Exception::PluginLoadError(0)
						 .SetStreamName(L"/plugins/libGS.so")
						 .SetDiagnosticMessage(L"The configured %s plugin file was not found")
						 .SetUserMessage(L"Translated %s text")),
				L"The configured GS plugin file was not found\n\n/plugins/libGS.so", L"Translated GS text\n\n/plugins/libGS.so"},
			{"load error from a narrow stream name",
				Make(Exception::PluginLoadError(6).SetStreamName("/pl\xc3\xbcgins/x.so").SetDiagnosticMessage(L"no name here")),
				L"no name here\n\n/pl\u00fcgins/x.so", L"\n\n/pl\u00fcgins/x.so"},
			{"freeze failure", Make(Exception::FreezePluginFailure(3)),
				L"CDVD plugin returned an error while saving the state.\n\n", L""},
			{"freeze failure with a user message", Make(Exception::FreezePluginFailure(0).SetUserMessage(L"shown %s")),
				L"GS plugin returned an error while saving the state.\n\n", L"shown %s"},
			{"thaw failure", Make(Exception::ThawPluginFailure(6)),
				L"DEV9 plugin returned an error while loading the state.\n\n", L""},
			{"savestate error without a name", Make(Exception::SaveStateLoadError()),
				L"Savestate is corrupt or incomplete!\nPath: [Unnamed or unknown]",
				L"The savestate cannot be loaded, as it appears to be corrupt or incomplete.\nPath: [Unnamed or unknown]"},
			{"savestate error with name and messages",
				Make(Exception::SaveStateLoadError()
						 .SetStreamName(L"slot1.p2s")
						 .SetDiagnosticMessage(L"short block")
						 .SetUserMessage(L"too short")),
				L"Savestate is corrupt or incomplete!\nPath: slot1.p2s\nshort block",
				L"The savestate cannot be loaded, as it appears to be corrupt or incomplete.\nPath: slot1.p2s\ntoo short"},
			// Only the first "%s" takes the name; other conversions are not read as arguments.
			{"stray conversions stay literal", Make(Exception::PluginError(0).SetDiagnosticMessage(L"%d %s %s 100%% %")),
				L"%d GS %s 100% %", L""},
			{"unassigned id", Make(Exception::PluginInitError(7)), L"Unknown plugin initialization failed!",
				L"Unknown plugin failed to initialize.  Your system may have insufficient memory or resources needed."},
		};
	}
} // namespace

TEST(PluginExceptions, FormatsTheirTexts)
{
	for (const FormatCase& c : FormatCases())
	{
		// Names the failing row, since all rows share the same two expectations.
		SCOPED_TRACE(c.label);
		EXPECT_EQ(c.ex->FormatDiagnosticMessage(), wxString(c.diagnostic));
		EXPECT_EQ(c.ex->FormatDisplayMessage(), wxString(c.display));
	}
}

TEST(PluginExceptions, ClassTree)
{
	// The extra parentheses keep the comma between the template arguments from splitting the
	// macro's argument.
	EXPECT_TRUE((std::is_base_of<Exception::RuntimeError, Exception::PluginError>::value));
	EXPECT_TRUE((std::is_base_of<Exception::PluginError, Exception::PluginLoadError>::value));
	EXPECT_TRUE((std::is_base_of<Exception::PluginError, Exception::PluginInitError>::value));
	EXPECT_TRUE((std::is_base_of<Exception::PluginError, Exception::PluginOpenError>::value));
	EXPECT_TRUE((std::is_base_of<Exception::PluginError, Exception::FreezePluginFailure>::value));
	EXPECT_TRUE((std::is_base_of<Exception::BadStream, Exception::SaveStateLoadError>::value));
	// A handler for savestate load errors therefore also catches a failed thaw, while a failed
	// freeze is caught as a plug-in error.
	EXPECT_TRUE((std::is_base_of<Exception::SaveStateLoadError, Exception::ThawPluginFailure>::value));

	// Setters keep the class, so a chained throw is not sliced.
	EXPECT_TRUE((std::is_same<decltype(Exception::PluginLoadError(0).SetStreamName(L"")), Exception::PluginLoadError&>::value));
	EXPECT_TRUE((std::is_same<decltype(Exception::ThawPluginFailure(0).SetStreamName("")), Exception::ThawPluginFailure&>::value));
	EXPECT_TRUE((std::is_same<decltype(Exception::SaveStateLoadError().SetStreamName(L"")), Exception::SaveStateLoadError&>::value));
}

TEST(PluginExceptions, CloneAndRethrowKeepEverything)
{
	const Exception::PluginLoadError load = Exception::PluginLoadError(5)
												.SetStreamName(L"/p/libFW.so")
												.SetDiagnosticMessage(L"diag %s")
												.SetUserMessage(L"user %s");
	std::unique_ptr<BaseException> clone(load.Clone());
	// The cast succeeds only if Clone built the derived class; the assertion stops the test before
	// a null pointer is dereferenced.
	auto* loadClone = dynamic_cast<Exception::PluginLoadError*>(clone.get());
	ASSERT_NE(loadClone, nullptr);
	EXPECT_EQ(loadClone->PluginId, 5);
	EXPECT_EQ(loadClone->StreamName, L"/p/libFW.so");
	// The name is filled in when the text is formatted, so the clone needs both the raw "%s"
	// message and id 5 to give "diag FW".
	EXPECT_EQ(loadClone->FormatDiagnosticMessage(), L"diag FW\n\n/p/libFW.so");

	try
	{
		// Called through the base pointer, yet it must throw the derived type, or the handler
		// below does not match.
		clone->Rethrow();
		FAIL() << "Rethrow returned";
	}
	catch (const Exception::PluginLoadError& ex)
	{
		EXPECT_EQ(ex.PluginId, 5);
		EXPECT_EQ(ex.FormatDisplayMessage(), L"user FW\n\n/p/libFW.so");
	}

	const Exception::ThawPluginFailure thaw = Exception::ThawPluginFailure(1).SetStreamName(L"s.p2s").SetUserMessage(L"u");
	std::unique_ptr<BaseException> thawClone(thaw.Clone());
	try
	{
		thawClone->Rethrow();
		FAIL() << "Rethrow returned";
	}
	catch (const Exception::ThawPluginFailure& ex)
	{
		EXPECT_EQ(ex.PluginId, 1);
		EXPECT_EQ(ex.StreamName, L"s.p2s");
		EXPECT_EQ(ex.FormatDisplayMessage(), L"u");
		// No diagnostic message was set, and the stream name does not show up here: this text is
		// built from the plug-in's name alone.
		EXPECT_EQ(ex.FormatDiagnosticMessage(), L"PAD plugin returned an error while loading the state.\n\n");
	}
}
