#pragma once

// The choices a VU recompiler makes its code by, as differential tests run
// it: the four clamp modes the settings accept ("vuOverflow" alone, with
// "vuExtraOverflow", with "vuSignOverflow" as well, and no clamping), and
// the host paths: every feature the host has, then SSE4.1, SSSE3 and SSE3
// masked in turn. VuRecompilerModes runs each clamp mode on the whole host
// and each narrower host path under "vuOverflow"; a test that needs every
// pair walks VuClampModes by VuHostPaths. Generated code keeps the choices
// it was compiled with: reset the recompiler after Apply.

#include "settings/Config.h"

#include "x86emitter/CpuDetect.h"

#include <cstdint>
#include <vector>

namespace KvTest
{
	struct VuClampMode
	{
		const char* name;
		bool overflow, extra, sign;
	};

	struct VuHostPath
	{
		const char* name;
		uint32_t maskedCaps; // host features taken away
	};

	struct VuRecompilerMode
	{
		const char* name;
		bool overflow, extra, sign;
		uint32_t maskedCaps; // host features taken away
	};

	inline const std::vector<VuClampMode>& VuClampModes()
	{
		static const std::vector<VuClampMode> modes = {
			{"vuOverflow", true, false, false},
			{"vuExtraOverflow", true, true, false},
			{"vuSignOverflow", true, true, true},
			{"no clamping", false, false, false},
		};
		return modes;
	}

	inline const std::vector<VuHostPath>& VuHostPaths()
	{
		static const std::vector<VuHostPath> paths = {
			{"every host feature", 0},
			{"without SSE4.1", CpuFeature_SSE41},
			{"without SSSE3 and SSE4.1", CpuFeature_SSE41 | CpuFeature_SSSE3},
			{"without SSE3", CpuFeature_SSE41 | CpuFeature_SSSE3 | CpuFeature_SSE3},
		};
		return paths;
	}

	inline const std::vector<VuRecompilerMode>& VuRecompilerModes()
	{
		static const std::vector<VuRecompilerMode> modes = [] {
			std::vector<VuRecompilerMode> list;
			for (const VuClampMode& c : VuClampModes())
				list.push_back({c.name, c.overflow, c.extra, c.sign, 0});
			const VuClampMode& plain = VuClampModes().front();
			for (const VuHostPath& p : VuHostPaths())
				if (p.maskedCaps)
					list.push_back({p.name, plain.overflow, plain.extra, plain.sign, p.maskedCaps});
			return list;
		}();
		return modes;
	}

	// Keeps the recompiler settings and host features it found and gives
	// them back when it ends; Apply switches to one mode, clamp mode or
	// host path.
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
			Apply(VuClampMode{mode.name, mode.overflow, mode.extra, mode.sign});
			Apply(VuHostPath{mode.name, mode.maskedCaps});
		}

		// The clamp settings alone; the host features stay.
		void Apply(const VuClampMode& mode) const
		{
			EmuConfig.Cpu.Recompiler.vuOverflow = mode.overflow;
			EmuConfig.Cpu.Recompiler.vuExtraOverflow = mode.extra;
			EmuConfig.Cpu.Recompiler.vuSignOverflow = mode.sign;
		}

		// The host features alone, taken from those the scope found; the clamp settings stay.
		void Apply(const VuHostPath& path) const { HostCpuCaps.Features = m_caps & ~path.maskedCaps; }

	private:
		RecompilerSettings m_settings;
		uint32_t m_caps = 0;
	};
} // namespace KvTest
