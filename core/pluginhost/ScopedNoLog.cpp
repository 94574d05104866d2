/*
 * Remembers the previous wxLog state and restores it, so scopes can nest.
 */
#include "pluginhost/ScopedNoLog.h"

#include <wx/log.h>

ScopedNoLog::ScopedNoLog()
	: m_wasEnabled(wxLog::EnableLogging(false))
{
}

ScopedNoLog::~ScopedNoLog()
{
	wxLog::EnableLogging(m_wasEnabled);
}
