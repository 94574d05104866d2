#pragma once

// The emulation settings pages in a paged dialog of the tests' own (the
// program's emulation dialog holds them later), and what the page tests
// share: a user's click on a check box or radio button, and the settings
// record as the text its files would hold.

#include "gui/app/AppConfig.h"
#include "gui/settings/CpuPanels.h"
#include "gui/settings/DialogNames.h"
#include "gui/settings/GameFixesPanel.h"
#include "gui/settings/GsWindowPanel.h"
#include "gui/settings/OpenOrFocusDialog.h"
#include "gui/settings/PagedSettingsDialog.h"

#include "Utilities/IniInterface.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/ffile.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/sstream.h>

#include <vector>

namespace SettingsTest
{
	class EmulationPagesTestDialog : public PagedSettingsDialog
	{
	public:
		explicit EmulationPagesTestDialog(wxWindow* parent)
			: PagedSettingsDialog(parent, wxT("Emulation pages test"), 600)
		{
			CreatePageBook(nullptr);
			AddSettingsPage<EeIopCpuPanel>(wxT("EE/IOP"), 0);
			AddSettingsPage<VuCpuPanel>(wxT("VUs"), 1);
			AddSettingsPage<GameFixesPanel>(wxT("Game Fixes"), 2);
			AddSettingsPage<GsWindowPanel>(wxT("GS Window"), 3);
			AddPageBookToSizer();
			AddDialogButtons();
		}

		static wxString GetNameStatic() { return DialogNames::CoreSettings; }
		wxString GetDialogName() const override { return GetNameStatic(); }

		EeIopCpuPanel& EeIop() { return Page<EeIopCpuPanel>(0); }
		VuCpuPanel& Vu() { return Page<VuCpuPanel>(1); }
		GameFixesPanel& Gamefixes() { return Page<GameFixesPanel>(2); }
		GsWindowPanel& GsWindow() { return Page<GsWindowPanel>(3); }

		// Every page has had its first fill from the live settings.
		static EmulationPagesTestDialog& OpenFilled()
		{
			EmulationPagesTestDialog* dialog = OpenOrFocusDialog<EmulationPagesTestDialog>();
			// Each panel posts its fill at construction: handled here, before the
			// test touches a control, however busy the machine is.
			wxTheApp->ProcessPendingEvents();
			KvTest::PumpFor(50);
			return *dialog;
		}

	protected:
		wxString& GetRememberedPageSetting() override { return g_AppConfig->SysSettingsTabName; }

	private:
		template <typename T>
		T& Page(size_t index)
		{
			return *static_cast<T*>(PageBook->GetPage(index));
		}
	};

	// The event a control sends after a user's change.
	inline void SendChange(wxControl& control, wxEventType type, int value)
	{
		wxCommandEvent changed(type, control.GetId());
		changed.SetEventObject(&control);
		changed.SetInt(value);
		control.GetEventHandler()->ProcessEvent(changed);
	}

	// A click or a drag as the user makes it: the new value, then the control's event.
	inline void Click(wxCheckBox& box, bool value)
	{
		box.SetValue(value);
		SendChange(box, wxEVT_CHECKBOX, value);
	}

	inline void Click(wxRadioButton& button)
	{
		button.SetValue(true);
		SendChange(button, wxEVT_RADIOBUTTON, 1);
	}

	inline void Move(wxSlider& slider, int position)
	{
		slider.SetValue(position);
		SendChange(slider, wxEVT_SLIDER, position);
	}

	// The labels of the dialog's pages, in order.
	inline std::vector<wxString> PageTexts(PagedSettingsDialog& dialog)
	{
		std::vector<wxString> texts;
		wxListbook* book = dialog.GetPageBook();
		for (size_t i = 0; book && i < book->GetPageCount(); ++i)
			texts.push_back(book->GetPageText(i));
		return texts;
	}

	// A settings file's whole text; empty when it cannot be read.
	inline wxString FileText(const wxString& path)
	{
		wxString text;
		wxFFile file(path);
		if (file.IsOpened())
			file.ReadAll(&text);
		return text;
	}

	// The UI and VM settings of the record as their files would hold them.
	inline wxString SettingsText(const AppConfig& config)
	{
		AppConfig copy(config);
		wxFileConfig file(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, wxCONFIG_USE_RELATIVE_PATH);
		IniSaver saver(file);
		copy.LoadSave(saver);
		copy.EmuSettings.LoadSave(saver);
		wxStringOutputStream text;
		file.Save(text);
		return text.GetString();
	}

	inline bool ApplyEnabled(wxWindow& dialog)
	{
		wxWindow* apply = dialog.FindWindow(wxID_APPLY);
		return apply && apply->IsEnabled();
	}
} // namespace SettingsTest
