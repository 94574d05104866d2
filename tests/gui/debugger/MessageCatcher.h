#pragma once

// Answers the program's message boxes with OK before they open, keeping
// their texts: registered after a ModalAnswerer it sees every dialog
// first and leaves the others to it.

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <vector>

namespace KvTest
{
	class MessageCatcher : public wxModalDialogHook
	{
	public:
		struct Message
		{
			wxString title;
			wxString text;
			long style;
		};

		MessageCatcher() { Register(); }
		~MessageCatcher() override { Unregister(); }

		std::vector<Message> messages;

	protected:
		int Enter(wxDialog* dialog) override
		{
			auto* box = dynamic_cast<wxMessageDialog*>(dialog);
			if (!box)
				return wxID_NONE;
			messages.push_back({box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle()});
			return wxID_OK;
		}
		void Exit(wxDialog*) override {}
	};
} // namespace KvTest
