#pragma once

// Failures of the plug-in host and of savestate loading. The plug-in classes
// keep the plug-in id and put its short name in the place of a "%s" in their
// messages when they are formatted.

#include "Utilities/Exceptions.h"

namespace Exception
{
	// --------------------------------------------------------------------------------------
	//  PluginError
	// --------------------------------------------------------------------------------------
	class PluginError : public RuntimeError
	{
		KV_EXCEPTION_BOILERPLATE(PluginError)

	public:
		int PluginId = 0;

		PluginError();
		explicit PluginError(int pluginId);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;

	protected:
		// The message with the plug-in's short name for its "%s".
		wxString FormatWithShortName(const wxString& message) const;
	};

	// The library could not be loaded or bound. StreamName is its path.
	class PluginLoadError : public PluginError
	{
		KV_EXCEPTION_BOILERPLATE(PluginLoadError)

	public:
		wxString StreamName;

		PluginLoadError() = default;
		explicit PluginLoadError(int pluginId);

		// Narrow names are UTF-8.
		virtual PluginLoadError& SetStreamName(const char* name);
		virtual PluginLoadError& SetStreamName(const wxString& name);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	class PluginInitError : public PluginError
	{
		KV_EXCEPTION_BOILERPLATE(PluginInitError)

	public:
		PluginInitError() = default;
		explicit PluginInitError(int pluginId);
	};

	class PluginOpenError : public PluginError
	{
		KV_EXCEPTION_BOILERPLATE(PluginOpenError)

	public:
		PluginOpenError() = default;
		explicit PluginOpenError(int pluginId);
	};

	// The plug-in's freeze failed while saving.
	class FreezePluginFailure : public PluginError
	{
		KV_EXCEPTION_BOILERPLATE(FreezePluginFailure)

	public:
		FreezePluginFailure() = default;
		explicit FreezePluginFailure(int pluginId);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	// --------------------------------------------------------------------------------------
	//  SaveStateLoadError
	// --------------------------------------------------------------------------------------
	class SaveStateLoadError : public BadStream
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(SaveStateLoadError)

	public:
		SaveStateLoadError() = default;
		explicit SaveStateLoadError(const wxString& streamname);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};

	// The plug-in's freeze failed while loading.
	class ThawPluginFailure : public SaveStateLoadError
	{
		KV_STREAM_EXCEPTION_BOILERPLATE(ThawPluginFailure)

	public:
		int PluginId = 0;

		ThawPluginFailure() = default;
		explicit ThawPluginFailure(int pluginId);

		wxString FormatDiagnosticMessage() const override;
		wxString FormatDisplayMessage() const override;
	};
} // namespace Exception
