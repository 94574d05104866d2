#pragma once

// What the GUI thread does with an error that reaches its event dispatch
// (KolvoApp::HandleEvent): the BIOS error leads to the BIOS selector, plug-in
// errors to the plug-in settings, the rest to a message.

#include "gui/toolkit/AppEvents.h"

#include "pluginhost/PluginExceptions.h"

#include <functional>

#include <wx/string.h>

class wxDialog;

// Runs the plug-in recovery when the idle queue reaches it; a user who
// declines it is told, with the event's own line, that the plug-ins are gone.
class PluginRecoveryEvent : public kvExceptionEvent
{
protected:
	PluginRecoveryEvent(const Exception::PluginError& ex, const wxChar* cancelledLine)
		: kvExceptionEvent(ex)
		, m_cancelledLine(cancelledLine)
	{}
	void DoInvoke() override;

	const wxChar* m_cancelledLine;
};

// The plug-ins were initialised, but one failed to open or initialise.
class PluginInitFailureEvent : public PluginRecoveryEvent
{
public:
	explicit PluginInitFailureEvent(const Exception::PluginError& ex);
	wxEvent* Clone() const override { return new PluginInitFailureEvent(*this); }
};

// The CDVD failed to open because the image source has no image to read:
// the user is told so and offered the image chooser; the plug-ins stay.
class NoDiscImageEvent : public kvExceptionEvent
{
public:
	explicit NoDiscImageEvent(const Exception::PluginError& ex)
		: kvExceptionEvent(ex)
	{}
	wxEvent* Clone() const override { return new NoDiscImageEvent(*this); }

protected:
	void DoInvoke() override;
};

// Whether a failed open is the image source's without an image.
bool IsMissingDiscImage(const Exception::PluginError& ex);
wxString NoDiscImageMessage();

// Any other plug-in error: the plug-ins were unloaded.
class PluginLoadFailureEvent : public PluginRecoveryEvent
{
public:
	explicit PluginLoadFailureEvent(const Exception::PluginError& ex);
	wxEvent* Clone() const override { return new PluginLoadFailureEvent(*this); }
};

wxString BiosRequiredMessage();

// The plug-in recovery dialog: true when the user went to the plug-in
// settings and did not cancel them.
bool HandlePluginError(const Exception::BaseException& ex);

// Runs the configuration dialog named name modally: an open one ("Dialog:" +
// name) is focused and run (Cancel when it is no dialog or already modal),
// else makeDialog builds one without parent, destroyed afterwards. Cancel
// when there is none and nothing can build one.
typedef std::function<wxDialog*()> DialogMaker;
int OpenModalDialogByName(const wxString& name, const DialogMaker& makeDialog);

// The components dialog ("AppSettings") is built by whoever provides it;
// until then the plug-in recovery finds only an open one.
void SetAppSettingsDialogMaker(DialogMaker maker);

// How the BIOS recovery boots again with the configured settings once a
// BIOS was chosen (KolvoApp::SysExecuteCurrent once start-up provides it).
void SetRecoveryBoot(std::function<void()> boot);

// The handler list of KolvoApp::HandleEvent around one call.
void RunWithErrorRecovery(const std::function<void()>& handler);
