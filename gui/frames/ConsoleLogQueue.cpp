#include "gui/frames/ConsoleLogQueue.h"

#include <algorithm>
#include <cstring>

#include <pthread.h>

namespace
{
	// The queue's lock never yields to the GUI: it is held only for short
	// copies, and a yield could start a flush inside a write.
	class QueueLock
	{
	public:
		explicit QueueLock(Threading::Mutex& mutex)
			: m_mutex(mutex)
		{
			Acquire();
		}
		~QueueLock()
		{
			if (m_locked)
				m_mutex.Release();
		}
		void Acquire()
		{
			m_mutex.AcquireWithoutYield();
			m_locked = true;
		}
		void Release()
		{
			m_locked = false;
			m_mutex.Release();
		}

	private:
		Threading::Mutex& m_mutex;
		bool m_locked = false;
	};

	class FreezeScope
	{
	public:
		FreezeScope(ConsoleLogTextSink& sink, bool freeze)
			: m_sink(freeze ? &sink : nullptr)
		{
			if (m_sink)
				m_sink->Freeze();
		}
		~FreezeScope()
		{
			if (m_sink)
				m_sink->Thaw();
		}

	private:
		ConsoleLogTextSink* m_sink;
	};
} // namespace

ConsoleLogQueue::ConsoleLogQueue(ConsoleLogTextSink& sink)
	: m_sink(sink)
	, m_sections(L"ConsoleLog::QueueColorSection", 1024)
	, m_buffer(L"ConsoleLog::QueueBuffer")
{
}

int ConsoleLogQueue::GetWritePosition() const
{
	QueueLock lock(m_mutex);
	return m_position;
}

int ConsoleLogQueue::GetSectionCount() const
{
	QueueLock lock(m_mutex);
	return m_sections.GetLength();
}

void ConsoleLogQueue::Append(int color, const wxString& text)
{
	const int sections = m_sections.GetLength();
	if (sections == 0 || (color != -1 && color != m_sections[sections - 1].color))
	{
		// The previous section's NUL stays as the separator.
		if (sections != 0)
			++m_position;
		m_sections.Add(ColorSection{color, m_position});
	}

	const int length = static_cast<int>(text.length());
	const int needed = m_position + length + 1;
	if (m_buffer.GetSize() < needed)
		m_buffer.ExactAlloc(needed);
	if (length != 0)
		std::memcpy(m_buffer.GetPtr(m_position), text.wc_str(), length * sizeof(wchar_t));
	m_position += length;
	m_buffer[m_position] = 0;
}

bool ConsoleLogQueue::QueueText(int color, const wxString& text)
{
	// A log write is where a pending cancellation of the writer takes effect.
	pthread_testcancel();

	const bool guiThread = Threading::IsMainThread();
	QueueLock lock(m_mutex);
	Append(color, text);

	if (!m_pendingFlush)
	{
		m_pendingFlush = true;
		lock.Release();
		if (guiThread)
		{
			if (!m_limiterActive)
				StartLimiter();
			return false;
		}
		m_sink.PostFlushRequest();
		lock.Acquire();
	}

	if (!guiThread && (m_position > ThrottleChars || m_sections.GetLength() > ThrottleSections))
	{
		++m_waitingWriters;
		lock.Release();
		if (m_queueFlushed.WaitWithoutYield(wxTimeSpan::Milliseconds(ThrottleWaitMs)))
			return true;
		// Timed out: the text stays queued for a later flush.
		lock.Acquire();
		if (m_waitingWriters > 0)
			--m_waitingWriters;
	}
	return false;
}

bool ConsoleLogQueue::QueueNewline() { return QueueText(-1, L"\n"); }

void ConsoleLogQueue::FlushPending(bool pending)
{
	// A line logged while the control is written joins the running transfer.
	if (m_flushNesting != 0)
		return;
	++m_flushNesting;
	struct NestingEnd
	{
		int& count;
		~NestingEnd() { --count; }
	} nestingEnd{m_flushNesting};

	QueueLock lock(m_mutex);
	if (m_position != 0)
		TransferQueue();
	for (; m_waitingWriters > 0; --m_waitingWriters)
		m_queueFlushed.Post();
	m_pendingFlush = pending;
}

void ConsoleLogQueue::TransferQueue()
{
	long len = m_sink.GetLastPosition();
	const int queued = m_position;
	if (len + queued > ControlChars)
	{
		if (queued >= ControlChars - 10)
			m_sink.Clear();
		else
		{
			// A small queue makes room for a whole control's worth of text at once.
			const long cut = std::min<long>(queued < 131072 ? ControlChars : queued, len);
			m_sink.Remove(0, cut);
		}
		len = m_sink.GetLastPosition();
	}
	m_sink.SetInsertionPoint(len);

	{
		FreezeScope freeze(m_sink, m_sections.GetLength() > FreezeSections);
		// By index, and the length read each time: a nested write may grow
		// (and move) both arrays while the control is written.
		for (int i = 0; i < m_sections.GetLength(); ++i)
		{
			const ColorSection section = m_sections[i];
			if (section.color != -1)
				m_sink.SetColorStyle(section.color);
			m_sink.WriteText(wxString(m_buffer.GetPtr(section.start)));
		}
	}
	m_sink.ScrollToEnd();

	m_position = 0;
	m_sections.Clear();
}

void ConsoleLogQueue::StartLimiter()
{
	FlushPending(true);
	m_limiterActive = true;
	m_sink.StartLimiterTimer();
}

void ConsoleLogQueue::OnFlushRequest()
{
	if (!m_limiterActive)
		StartLimiter();
}

void ConsoleLogQueue::OnFlushTimer()
{
	m_limiterActive = false;
	FlushPending(false);
}
