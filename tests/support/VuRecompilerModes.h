#pragma once

// The choices a VU recompiler makes its code by, as differential tests run
// it: the four clamp modes the settings accept ("vuOverflow" alone, with
// "vuExtraOverflow", with "vuSignOverflow" as well, and no clamping), and
// the host with SSE4.1, SSSE3 and SSE3 masked in turn. Generated code keeps
// the choices it was compiled with: reset the recompiler after Apply.

#include "settings/Config.h"

#include "x86emitter/CpuDetect.h"

#include <cstdint>
#include <vector>

namespace KvTest
{
	struct VuRecompilerMode
	{
		const char* name;
		bool overflow, extra, sign;
		uint32_t maskedCaps; // host features taken away
	};

	inline const std::vector<VuRecompilerMode>& VuRecompilerModes()
	{
		static const std::vector<VuRecompilerMode> modes = {
			{"vuOverflow", true, false, false, 0},
			{"vuExtraOverflow", true, true, false, 0},
			{"vuSignOverflow", true, true, true, 0},
			{"no clamping", false, false, false, 0},
			{"without SSE4.1", true, false, false, CpuFeature_SSE41},
			{"without SSSE3 and SSE4.1", true, false, false, CpuFeature_SSE41 | CpuFeature_SSSE3},
			{"without SSE3", true, false, false, CpuFeature_SSE41 | CpuFeature_SSSE3 | CpuFeature_SSE3},
		};
		return modes;
	}

	// Keeps the recompiler settings and host features it found and gives
	// them back when it ends; Apply switches to one mode.
	class VuRecompilerModeScope
	{
	public:
		VuRecompilerModeScope()
			: m_settings(EmuConfig.Cpu.Recompiler)
		{
			HostCpuCaps.Identify();
			m_caps = HostCpuCaps.Features;
		}
		~VuRecompilerModeScope()
		{
			EmuConfig.Cpu.Recompiler = m_settings;
			HostCpuCaps.Features = m_caps;
		}
		VuRecompilerModeScope(const VuRecompilerModeScope&) = delete;
		VuRecompilerModeScope& operator=(const VuRecompilerModeScope&) = delete;

		void Apply(const VuRecompilerMode& mode) const
		{
			EmuConfig.Cpu.Recompiler.vuOverflow = mode.overflow;
			EmuConfig.Cpu.Recompiler.vuExtraOverflow = mode.extra;
			EmuConfig.Cpu.Recompiler.vuSignOverflow = mode.sign;
			HostCpuCaps.Features = m_caps & ~mode.maskedCaps;
		}

	private:
		RecompilerSettings m_settings;
		uint32_t m_caps = 0;
	};
} // namespace KvTest
