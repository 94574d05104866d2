#pragma once

// Standard output and standard error into the console: while the program log
// (window or file) is in use, each stream's descriptor is pointed at a pipe,
// and a reader thread passes what arrives to the active console writer, so
// that whatever any code in the process writes there (plug-ins and libraries
// included) lands in the log: standard output in console colour 0, standard
// error in colour 2.

#include "Utilities/kvThread.h"

#include <cstddef>
#include <cstdio>

// What the application holds its redirections through.
class StreamRedirection
{
public:
	virtual ~StreamRedirection() = default;
};

// Reads one redirected stream's pipe and hands the text to the console.
class PipeReaderThread : public Threading::kvThread
{
	typedef Threading::kvThread _parent;

public:
	static constexpr int ReadSize = 2048;
	// A read this short or shorter gathers what else waits in the pipe.
	static constexpr int TinyRead = 3;
	// Gathering goes on while fewer bytes than this are held.
	static constexpr int GatherLimit = 2017;

	// readFd: the owner's read end, set before the thread starts. color: 0 for
	// standard output, 2 for standard error.
	PipeReaderThread(const int& readFd, ConsoleColor color);
	~PipeReaderThread() override;

protected:
	void ExecuteTaskInThread() override;

private:
	// Reads into the buffer after the bytes held; answers the count, 0 at the end of the pipe.
	int ReadSome(int held);
	int GatherMore(int held);
	// Passes the whole characters of the held bytes on; keeps an unfinished one for the next read.
	int PassOn(int held);

	const int& m_readFd;
	const ConsoleColor m_color;
	char m_buffer[ReadSize + 1];
};

// One redirected stream (stdout or stderr). Throws when it cannot be set up,
// leaving the stream as it was.
class PipeStreamRedirection : public StreamRedirection
{
public:
	explicit PipeStreamRedirection(FILE* stream);
	~PipeStreamRedirection() override;

	PipeStreamRedirection(const PipeStreamRedirection&) = delete;
	PipeStreamRedirection& operator=(const PipeStreamRedirection&) = delete;

private:
	void Redirect();
	void Cleanup();

	FILE* const m_stream;
	const int m_streamFd; // 1 or 2
	int m_savedFd;        // the stream's descriptor as it was (-1 while none is kept)
	bool m_wasLineBuffered;
	int m_readFd;
	int m_writeFd;
	bool m_redirected; // the stream's descriptor is the pipe's write end
	PipeReaderThread m_thread;
};

// The redirection of stdout or stderr, or null when it could not be set up (the
// reason is written to the console as an error; the program goes on without it).
// The caller owns the result; deleting it puts the stream back.
StreamRedirection* CreatePipeRedirection(FILE* stream);

// The length of the longest prefix of bytes that does not end inside a UTF-8
// sequence: the bytes after it begin a character the next read completes.
size_t CompleteUtf8Length(const char* bytes, size_t count);
