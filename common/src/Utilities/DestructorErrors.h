/*
 * Runs a callable and turns an exception from either caught family into two Console.Error lines:
 * first where it happened, then the exception's own text.
 */
#pragma once

// Destructors log what goes wrong instead of throwing.

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <exception>

template <typename Body>
void RunLoggingErrors(const wxChar* where, Body body)
{
	try
	{
		body();
	}
	catch (Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", where);
		Console.Error(ex.FormatDiagnosticMessage());
	}
	catch (std::exception& ex)
	{
		Console.Error(L"Unhandled std::exception in %s (ignored!):", where);
		Console.Error(wxString::FromUTF8(ex.what()));
	}
}
