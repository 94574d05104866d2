/*
 * Checks how EventSource keeps its listeners and walks them during a dispatch: order, repeated
 * registrations, changes made from inside a handler, and exceptions. The listeners append their
 * name and the event value to one shared log, so it shows who was called and in which order; an
 * optional action then changes the source or throws. A dispatch walks a copy of the list from the
 * newest listener to the oldest, so changes made on the way count for later dispatches, and a
 * removed listener is skipped at once.
 */
#include "Utilities/EventSource.h"
#include "Utilities/Exceptions.h"

#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	typedef IEventDispatcher<int> IntListener;

	class TestSource : public EventSource<IntListener>
	{
	public:
		// Counts the registrations themselves, not the cached copy that CachedCount() reports.
		size_t ListenerCount() const { return m_listeners.size(); }
	};

	// Records its calls into a shared log; an optional action runs inside the handler.
	class RecordingListener : public IntListener
	{
	public:
		RecordingListener(std::string name, std::vector<std::string>& log)
			: m_name(std::move(name))
			, m_log(log)
		{
		}

		void DispatchEvent(const int& evt) override
		{
			// A call after the owner destroyed it would be a use after free.
			m_log.push_back(m_destroyed ? m_name + "-after-destroy" : m_name + std::to_string(evt));
			// Runs after the call is logged, so entries from a nested dispatch follow this one,
			// and an action that throws still leaves its entry.
			if (m_action)
				m_action();
		}

		void OnDispatch(std::function<void()> action) { m_action = std::move(action); }
		// Only sets a flag; the object stays alive, so a late call can be logged instead of
		// touching freed memory.
		void MarkDestroyed() { m_destroyed = true; }

	private:
		std::string m_name;
		std::vector<std::string>& m_log;
		std::function<void()> m_action;
		bool m_destroyed = false;
	};

	// Belongs to the program's exception tree without being a RuntimeError, which selects the
	// other log prefix. Rethrow and Clone name this class, so the copy keeps its full type.
	class NotARuntimeError : public Exception::BaseException
	{
	public:
		explicit NotARuntimeError(const wxString& msg) { SetDiagnosticMessage(msg); }
		void Rethrow() const override { throw *this; }
		NotARuntimeError* Clone() const override { return new NotARuntimeError(*this); }
	};

	class EventSourceTest : public ::testing::Test
	{
	protected:
		// Declared before the listeners, which keep a reference to it; members are built in this
		// order and destroyed in reverse.
		std::vector<std::string> log;
		TestSource source;
		RecordingListener a{"a", log};
		RecordingListener b{"b", log};
		RecordingListener c{"c", log};
	};
} // namespace

TEST_F(EventSourceTest, DispatchWithoutListenersLeavesAValidEmptyCache)
{
	// A walk over nothing still builds the cache, which is then valid with no entries.
	source.Dispatch(1);
	EXPECT_TRUE(source.IsCacheValid());
	EXPECT_EQ(0u, source.CachedCount());
	EXPECT_TRUE(log.empty());
}

TEST_F(EventSourceTest, NewestListenerIsCalledFirst)
{
	source.Add(a);
	source.Add(b);
	source.Add(c);
	source.Dispatch(7);
	EXPECT_EQ((std::vector<std::string>{"c7", "b7", "a7"}), log);
}

TEST_F(EventSourceTest, ListenerAddedTwiceIsCalledTwiceAndRemovedByIdentityOnce)
{
	source.Add(a);
	source.Add(b);
	source.Add(a);
	source.Dispatch(1);
	EXPECT_EQ((std::vector<std::string>{"a1", "b1", "a1"}), log);

	log.clear();
	// One call by reference drops both registrations of a, leaving only b.
	source.Remove(a);
	EXPECT_FALSE(source.IsCacheValid());
	source.Dispatch(2);
	EXPECT_EQ((std::vector<std::string>{"b2"}), log);
}

TEST_F(EventSourceTest, RemoveByPositionRemovesOnlyThatRegistration)
{
	source.Add(a);
	// The returned position is what tells the two registrations of a apart.
	const auto second = source.Add(a);
	source.Add(b);
	source.Remove(second);
	source.Dispatch(1);
	EXPECT_EQ((std::vector<std::string>{"b1", "a1"}), log);
}

TEST_F(EventSourceTest, RemovingAnUnknownListenerOnlyInvalidatesTheCache)
{
	source.Add(a);
	source.Dispatch(1);
	ASSERT_TRUE(source.IsCacheValid());
	// b was never added, so the list keeps its one entry, yet the cache must be rebuilt by the
	// next dispatch.
	source.Remove(b);
	EXPECT_FALSE(source.IsCacheValid());
	EXPECT_EQ(1u, source.ListenerCount());
}

TEST_F(EventSourceTest, ListenerRemovingItselfIsCalledOnce)
{
	source.Add(a);
	source.Add(b);
	// The running walk still goes on to a after b has removed itself; the second dispatch no
	// longer finds b.
	b.OnDispatch([&] { source.Remove(b); });
	source.Dispatch(1);
	source.Dispatch(2);
	EXPECT_EQ((std::vector<std::string>{"b1", "a1", "a2"}), log);
}

TEST_F(EventSourceTest, ListenerAddedDuringDispatchWaitsForTheNextOne)
{
	source.Add(a);
	bool added = false;
	a.OnDispatch([&] {
		// Without the flag, the second dispatch would register b again. The first walk misses b,
		// and the second calls it first because it is the newest.
		if (!added)
			source.Add(b);
		added = true;
	});
	source.Dispatch(1);
	source.Dispatch(2);
	EXPECT_EQ((std::vector<std::string>{"a1", "b2", "a2"}), log);
}

// A listener that another listener removes and destroys during the walk is still in the
// copy being walked; it must not be called.
TEST_F(EventSourceTest, ListenerRemovedAndDestroyedByAnotherIsNotCalled)
{
	source.Add(a); // walked after b
	source.Add(b);
	b.OnDispatch([&] {
		source.Remove(a);
		a.MarkDestroyed();
	});
	source.Dispatch(1);
	EXPECT_EQ((std::vector<std::string>{"b1"}), log);
}

// A dispatch nested in a handler rebuilds the cache; the outer walk must go on over its
// own copy.
TEST_F(EventSourceTest, NestedDispatchAfterAChangeKeepsTheOuterWalkIntact)
{
	source.Add(a);
	source.Add(b);
	bool nested = false;
	b.OnDispatch([&] {
		// The nested dispatch enters this handler again, and the flag stops the recursion. The
		// nested walk logs c9, b9 and a9; the outer one then continues with a1 and never calls c
		// with 1.
		if (nested)
			return;
		nested = true;
		source.Add(c);
		source.Dispatch(9);
	});
	source.Dispatch(1);
	EXPECT_EQ((std::vector<std::string>{"b1", "c9", "b9", "a9", "a1"}), log);
}

// Errors of the program's exception tree are logged in the error colour and the walk
// goes on; the message follows the prefix literally.
TEST_F(EventSourceTest, ProgramErrorsInAListenerAreLoggedAndTheNextIsCalled)
{
	// The "%s" in the first message shows that it is not used as a format string. A CancelEvent is
	// logged with the runtime prefix.
	const struct
	{
		const char* name;
		std::function<void()> thrower;
		const wxChar* expected;
	} cases[] = {
		{"runtime", [] { throw Exception::RuntimeError().SetDiagnosticMessage(L"x 100%s"); },
			L"Ignoring runtime error thrown from event listener: x 100%s"},
		{"cancel", [] { throw Exception::CancelEvent(L"y"); },
			L"Ignoring runtime error thrown from event listener: Action canceled: y"},
		{"non-runtime", [] { throw NotARuntimeError(L"z"); },
			L"Ignoring non-runtime BaseException thrown from event listener: z"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		log.clear();
		// Each case gets a new source, while the fixture's listeners are reused; OnDispatch
		// replaces the action left by the case before.
		TestSource src;
		src.Add(a);
		src.Add(b);
		b.OnDispatch(c.thrower);
		ConsoleCapture console;
		src.Dispatch(1);

		EXPECT_EQ((std::vector<std::string>{"b1", "a1"}), log);
		const auto lines = console.lines();
		ASSERT_EQ(1u, lines.size());
		EXPECT_EQ(wxString(c.expected), lines[0].text);
		EXPECT_EQ(ConsoleColor::BoldRed, lines[0].color);
	}
}

TEST_F(EventSourceTest, OtherExceptionsLeaveTheDispatch)
{
	source.Add(a);
	source.Add(b);
	// std::logic_error is outside the program's exception tree, so it leaves Dispatch and ends the
	// walk before a is reached.
	b.OnDispatch([] { throw std::logic_error("bug"); });
	EXPECT_THROW(source.Dispatch(1), std::logic_error);
	EXPECT_EQ((std::vector<std::string>{"b1"}), log);
}
