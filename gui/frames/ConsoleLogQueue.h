#pragma once

// The program log's text queue. Writers on any thread add coloured text
// under the queue mutex; the GUI thread moves it into the text control: at
// once for the first text after a quiet spell, then at most once per limiter
// period. Writers off the GUI thread are held back for a short while when the
// queue grows past its limits, so a flood of output cannot outrun the window.

#include "Utilities/SafeArray.h"
#include "Utilities/Threading.h"

#include <wx/string.h>

// What the queue writes into, and how it asks the GUI thread for a flush.
class ConsoleLogTextSink
{
public:
	virtual ~ConsoleLogTextSink() = default;

	virtual long GetLastPosition() const = 0;
	virtual void Remove(long from, long to) = 0;
	virtual void Clear() = 0;
	virtual void SetInsertionPoint(long pos) = 0;
	virtual void Freeze() = 0;
	virtual void Thaw() = 0;
	// Makes the colour table's entry for this console colour the default style.
	virtual void SetColorStyle(int color) = 0;
	// Writes at the insertion point.
	virtual void WriteText(const wxString& text) = 0;
	// Shows the end of the text.
	virtual void ScrollToEnd() = 0;

	// Off the GUI thread: post a flush request to the GUI thread.
	virtual void PostFlushRequest() = 0;
	// GUI thread: start the one-shot limiter timer (LimiterMs).
	virtual void StartLimiterTimer() = 0;
};

class ConsoleLogQueue
{
public:
	static constexpr int LimiterMs = 100;
	// A writer off the GUI thread waits when more is queued than this.
	static constexpr int ThrottleChars = 1048576;
	static constexpr int ThrottleSections = 256;
	static constexpr int ThrottleWaitMs = 250;
	// The text control holds about this much; older text goes from the front.
	static constexpr int ControlChars = 524288;
	// A transfer of more sections than this freezes the control meanwhile.
	static constexpr int FreezeSections = 64;

	explicit ConsoleLogQueue(ConsoleLogTextSink& sink);

	// Any thread. color is a console colour, or -1 to keep the current one.
	// True when the caller was held back and then released by a flush.
	bool QueueText(int color, const wxString& text);
	bool QueueNewline();

	// GUI thread: moves the queue into the control, releases waiting writers
	// and leaves the pending-flush flag as given. A nested call does nothing.
	void FlushPending(bool pending);
	// GUI thread: a flush request (flush now unless the limiter runs) and the
	// limiter timer's end (flush and clear the pending flag).
	void OnFlushRequest();
	void OnFlushTimer();

	// What is queued (for tests and diagnostics).
	int GetWritePosition() const;
	int GetSectionCount() const;
	bool IsLimiterActive() const { return m_limiterActive; }

private:
	struct ColorSection
	{
		int color; // -1: keep the control's current style
		int start; // index of the section's first character in the buffer
	};

	// A list that grows by a chunk of the given number of entries.
	template <typename T>
	class ChunkedList : public SafeList<T>
	{
	public:
		ChunkedList(const wxChar* name, int chunk)
			: SafeList<T>(name)
		{
			this->ChunkSize = chunk;
		}
	};

	void Append(int color, const wxString& text);
	void TransferQueue();
	void StartLimiter();

	ConsoleLogTextSink& m_sink;

	// GUI thread only.
	bool m_limiterActive = false;
	int m_flushNesting = 0;

	// Guarded by m_mutex. Recursive: a line logged by the GUI thread while it
	// transfers the queue joins the queue it is writing.
	mutable Threading::RecursiveMutex m_mutex;
	bool m_pendingFlush = false;
	// A POSIX semaphore cannot say how many wait on it, so the queue counts them.
	int m_waitingWriters = 0;
	Semaphore m_queueFlushed;
	ChunkedList<ColorSection> m_sections;
	SafeArray<wchar_t> m_buffer;
	int m_position = 0;
};
