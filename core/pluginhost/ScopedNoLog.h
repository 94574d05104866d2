#pragma once

// Switches the toolkit's logging off for a scope: symbol look-ups that fail
// while probing a library would otherwise each log an error.

class ScopedNoLog
{
	bool m_wasEnabled;

public:
	ScopedNoLog();
	virtual ~ScopedNoLog();

	ScopedNoLog(const ScopedNoLog&) = delete;
	ScopedNoLog& operator=(const ScopedNoLog&) = delete;
};
