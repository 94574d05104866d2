// The frame-limiter and frame-skip pages' mapping between a settings record
// and what their controls show.
#include "gui/app/AppConfig.h"
#include "gui/settings/FrameSkipPanel.h"
#include "gui/settings/FramelimiterPanel.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

namespace
{
	// Exercises the two pages' value records with no window built. A test loads an AppConfig into
	// the values, changes them as a user would change the controls, stores them, and compares the
	// config or a second load. The limiter's Load takes flags as well, and PresetFlags makes it
	// keep part of what the values already hold. Every case builds its own AppConfig, so no state
	// passes between cases.
	const int PresetFlags = BaseApplicableConfigPanel_WithConfig::LoadEmuSettingsOnly;

	// Loads into a new record, so nothing from an earlier load carries over. A test of what Load
	// keeps has to hold its own record instead.
	FramelimiterValues Shown(const AppConfig& config, int flags = 0)
	{
		FramelimiterValues values;
		values.Load(config, flags);
		return values;
	}
} // namespace

TEST(FramelimiterValues, ScalarsAreStoredInRangeAndShownBack)
{
	struct Case
	{
		int nominal, slomo, turbo; // the spins
		// Expected raw values after Store. Raw counts hundredths of the scalar, so a percentage
		// and its raw form are the same number.
		int nominalStored, slomoStored, turboStored;
	} cases[] = {
		{100, 50, 200, 100, 50, 200},
		{10, 1, 10, 10, 5, 10}, // slow motion below the stored minimum
		{1000, 1000, 1000, 1000, 1000, 1000},
		{1500, 0, 4000, 1000, 5, 1000}, // a record holding more than the spins allow
	};
	for (const Case& c : cases)
	{
		AppConfig config;
		// Loading first also fills the two rate texts from the config. Store parses those too, and
		// throws when one is not a number.
		FramelimiterValues values = Shown(config);
		values.NominalPercent = c.nominal;
		values.SlomoPercent = c.slomo;
		values.TurboPercent = c.turbo;
		// Store clamps instead of refusing: 1500 and 4000 become 1000, and a slow motion of 0 or 1
		// becomes 5.
		values.Store(config, nullptr);
		EXPECT_EQ(config.Framerate.NominalScalar.Raw, c.nominalStored) << c.nominal;
		EXPECT_EQ(config.Framerate.SlomoScalar.Raw, c.slomoStored) << c.slomo;
		EXPECT_EQ(config.Framerate.TurboScalar.Raw, c.turboStored) << c.turbo;

		const FramelimiterValues back = Shown(config);
		EXPECT_EQ(back.NominalPercent, c.nominalStored);
		EXPECT_EQ(back.SlomoPercent, c.slomoStored);
		EXPECT_EQ(back.TurboPercent, c.turboStored);
	}
}

TEST(FramelimiterValues, LimiterAndRatesRoundTrip)
{
	AppConfig config;
	config.EmuSettings.Gs.FrameLimitEnable = true;
	config.EmuSettings.Gs.FramerateNTSC = FixedInt::FromRaw(5994);
	config.EmuSettings.Gs.FrameratePAL = FixedInt::FromRaw(5000);
	FramelimiterValues values = Shown(config);
	EXPECT_FALSE(values.DisableLimiting);
	// The text keeps two decimals, so raw 5000 reads 50.00 and not 50.
	EXPECT_EQ(values.NtscText, wxT("59.94"));
	EXPECT_EQ(values.PalText, wxT("50.00"));
	EXPECT_TRUE(values.NominalEnabled);

	// The page's switch is the inverse of the stored one: true here must arrive as
	// FrameLimitEnable false.
	values.DisableLimiting = true;
	values.NtscText = wxT("60");
	values.PalText = wxT("49.5");
	values.Store(config, nullptr);
	EXPECT_FALSE(config.EmuSettings.Gs.FrameLimitEnable);
	EXPECT_EQ(config.EmuSettings.Gs.FramerateNTSC.Raw, 6000);
	EXPECT_EQ(config.EmuSettings.Gs.FrameratePAL.Raw, 4950);
}

TEST(FramelimiterValues, UnparsableRateRefusesNamingBothInputs)
{
	struct Case
	{
		const wxChar* ntsc;
		const wxChar* pal;
	} cases[] = {{wxT("abc"), wxT("50.00")}, {wxT("59.94"), wxT("fifty")}};
	// Each case spoils one text and leaves the other valid, so a single bad rate has to be enough
	// for a refusal.
	for (const Case& c : cases)
	{
		AppConfig config;
		FramelimiterValues values = Shown(config);
		values.NtscText = c.ntsc;
		values.PalText = c.pal;
		try
		{
			values.Store(config, nullptr);
			// Reached when Store returns normally. The other checks sit in the handler, so without
			// this line an accepted bad rate would pass unnoticed.
			ADD_FAILURE() << "accepted " << c.ntsc << " / " << c.pal;
		}
		catch (Exception::CannotApplySettings& refusal)
		{
			EXPECT_TRUE(refusal.Verbose);
			EXPECT_EQ(refusal.DiagnosticMessage(),
				wxString::Format(wxT("Error while parsing either NTSC or PAL framerate settings.\n\tNTSC Input = ")
									 wxT("%s\n\tPAL Input  = %s"),
					c.ntsc, c.pal));
			EXPECT_EQ(refusal.UserMessage(), wxT("Error while parsing either NTSC or PAL framerate settings.  Settings ") wxT("must be valid floating point numerics."));
		}
	}
}

TEST(FramelimiterValues, PresetKeepsTheUsersChoicesButReloadsNominalAndRates)
{
	AppConfig preset;
	preset.EnablePresets = true;
	preset.EmuSettings.Gs.FrameLimitEnable = true;
	preset.Framerate.NominalScalar = FixedInt::FromRaw(150);
	preset.Framerate.TurboScalar = FixedInt::FromRaw(900);
	preset.Framerate.SlomoScalar = FixedInt::FromRaw(20);
	preset.EmuSettings.Gs.FramerateNTSC = FixedInt::FromRaw(5994);

	FramelimiterValues values;
	// These differ from the preset's true, 900 and 20, so the checks can tell a kept value from a
	// reloaded one.
	values.DisableLimiting = true;
	values.TurboPercent = 300;
	values.SlomoPercent = 40;
	values.Load(preset, PresetFlags);
	EXPECT_TRUE(values.DisableLimiting);
	EXPECT_EQ(values.TurboPercent, 300);
	EXPECT_EQ(values.SlomoPercent, 40);
	EXPECT_EQ(values.NominalPercent, 150);
	// The nominal speed follows the preset, 150 here, and its control is locked while presets are
	// on.
	EXPECT_FALSE(values.NominalEnabled);
	EXPECT_EQ(values.NtscText, wxT("59.94"));

	// Same config, but without the flag: the switch, turbo and slow motion are now overwritten.
	// The flag decides what is kept, not EnablePresets.
	values.Load(preset, 0);
	EXPECT_FALSE(values.DisableLimiting);
	EXPECT_EQ(values.TurboPercent, 900);
	EXPECT_EQ(values.SlomoPercent, 20);
}

TEST(FrameSkipValues, ModeFromTheSkipFlagsAndBack)
{
	struct Case
	{
		bool onLimit, onTurbo;
		int mode;
		// Differs from the input in the third row: skipping on limit alone reads as Constant,
		// which is stored with both flags set.
		bool storedOnLimit, storedOnTurbo;
	} cases[] = {
		{false, false, FrameSkipValues::Disabled, false, false},
		{false, true, FrameSkipValues::TurboOnly, false, true},
		{true, false, FrameSkipValues::Constant, true, true},
		{true, true, FrameSkipValues::Constant, true, true},
	};
	for (const Case& c : cases)
	{
		// Both starting states are needed, since one alone could not tell a switch left as it was
		// from one that was set. The expected mode is the same for both, as it comes from the two
		// skip flags.
		for (bool skipEnable : {false, true})
		{
			AppConfig config;
			config.Framerate.SkipOnLimit = c.onLimit;
			config.Framerate.SkipOnTurbo = c.onTurbo;
			config.EmuSettings.Gs.FrameSkipEnable = skipEnable;
			config.EmuSettings.Gs.FramesToDraw = 3;
			config.EmuSettings.Gs.FramesToSkip = 7;
			FrameSkipValues values;
			values.Load(config);
			EXPECT_EQ(values.SkipMode, c.mode) << c.onLimit << c.onTurbo;
			EXPECT_EQ(values.FramesToDraw, 3);
			EXPECT_EQ(values.FramesToSkip, 7);
			EXPECT_TRUE(values.Enabled);

			values.FramesToDraw = 100;
			values.Store(config);
			EXPECT_EQ(config.Framerate.SkipOnLimit, c.storedOnLimit);
			EXPECT_EQ(config.Framerate.SkipOnTurbo, c.storedOnTurbo);
			// Turbo-only leaves the stored switch alone; the others set it.
			const bool expectedEnable = c.mode == FrameSkipValues::TurboOnly ? skipEnable : c.mode == FrameSkipValues::Constant;
			EXPECT_EQ(config.EmuSettings.Gs.FrameSkipEnable, expectedEnable) << c.mode << skipEnable;
			EXPECT_EQ(config.EmuSettings.Gs.FramesToDraw, 100);
			EXPECT_EQ(config.EmuSettings.Gs.FramesToSkip, 7);
		}
	}
}

TEST(FrameSkipValues, PresetsDisableAndApplyKeepsScalarsInRange)
{
	AppConfig config;
	config.EnablePresets = true;
	config.Framerate.TurboScalar = FixedInt::FromRaw(2000);
	FrameSkipValues values;
	values.Load(config);
	EXPECT_FALSE(values.Enabled);
	// Storing this page also clamps the speed scalars, though the test never touched them through
	// the values: 2000 comes back as 1000.
	values.Store(config);
	EXPECT_EQ(config.Framerate.TurboScalar.Raw, 1000);
}
