#pragma once

// Stand-in devices behind the SIO port: a PAD plug-in whose answers are a
// function of what it is asked, and a memory-card plug-in instance holding
// small in-memory cards that records every call. Both install themselves
// for the life of the object and put the previous ones back.

#include "iop/FileMcd.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"

#include <cstring>
#include <map>
#include <vector>

namespace SioTest
{
	// PADstartPoll(pad) answers 0x40 + pad; PADpoll(v) answers v ^ 0xFF;
	// PADsetSlot succeeds for slots 1-2.
	class FakePad
	{
	public:
		struct Call
		{
			char what; // 's' start poll, 'p' poll, 't' set slot
			int32_t a, b;
			bool operator==(const Call& o) const { return what == o.what && a == o.a && b == o.b; }
		};
		static inline std::vector<Call> calls;

		FakePad()
			: m_start(PADstartPoll)
			, m_poll(PADpoll)
			, m_slot(PADsetSlot)
		{
			calls.clear();
			PADstartPoll = StartPoll;
			PADpoll = Poll;
			PADsetSlot = SetSlot;
		}
		~FakePad()
		{
			PADstartPoll = m_start;
			PADpoll = m_poll;
			PADsetSlot = m_slot;
		}

	private:
		static uint8_t KV_PLUGIN_CALL StartPoll(int32_t pad)
		{
			calls.push_back({'s', pad, 0});
			return uint8_t(0x40 + pad);
		}
		static uint8_t KV_PLUGIN_CALL Poll(uint8_t value)
		{
			calls.push_back({'p', value, 0});
			return uint8_t(value ^ 0xFF);
		}
		static int32_t KV_PLUGIN_CALL SetSlot(uint8_t port, uint8_t slot)
		{
			calls.push_back({'t', port, slot});
			return slot >= 1 && slot <= 2;
		}

		PADstartPollFn m_start;
		PADpollFn m_poll;
		PADsetSlotFn m_slot;
	};

	// Cards of CardBytes bytes, all 0xFF, present where `present` says.
	class FakeMcd
	{
	public:
		static constexpr uint32_t CardBytes = 0x40000;

		struct Card
		{
			bool present = false;
			bool psx = false;
			uint64_t crc = 0;
			bool failing = false; // every access fails as on a broken host file
			std::vector<uint8_t> bytes = std::vector<uint8_t>(CardBytes, 0xFF);
		};
		struct Call
		{
			char what; // 'r' read, 's' save, 'e' erase
			uint32_t port, slot, address;
			int size;
			bool operator==(const Call& o) const { return what == o.what && port == o.port && slot == o.slot && address == o.address && size == o.size; }
		};

		FakeMcd()
			: m_saved(mcdPluginInstance)
		{
			s_active = this;
			m_api.IsPresent = IsPresent;
			m_api.GetSizeInfo = GetSizeInfo;
			m_api.IsPSX = IsPsx;
			m_api.Read = Read;
			m_api.Save = Save;
			m_api.EraseBlock = Erase;
			m_api.GetCRC = GetCrc;
			// The host calls through the table every instance begins with.
			mcdPluginInstance = reinterpret_cast<Component_FileMcd*>(&m_api);
		}
		~FakeMcd()
		{
			mcdPluginInstance = m_saved;
			s_active = nullptr;
		}
		FakeMcd(const FakeMcd&) = delete;
		FakeMcd& operator=(const FakeMcd&) = delete;

		Card& card(uint32_t port, uint32_t slot) { return m_cards[port & 1][slot & 3]; }
		std::vector<Call> calls;

	private:
		static inline FakeMcd* s_active = nullptr;
		static Card& of(uint32_t port, uint32_t slot) { return s_active->card(port, slot); }

		static bool IsPresent(Component_FileMcd*, uint32_t port, uint32_t slot) { return of(port, slot).present; }
		static bool IsPsx(Component_FileMcd*, uint32_t port, uint32_t slot) { return of(port, slot).psx; }
		static uint64_t GetCrc(Component_FileMcd*, uint32_t port, uint32_t slot) { return of(port, slot).crc; }
		static void GetSizeInfo(Component_FileMcd*, uint32_t, uint32_t, McdSizeInfo* info)
		{
			*info = {512, 16, 0x4000, 0x52};
		}
		static int Read(Component_FileMcd*, uint32_t port, uint32_t slot, uint8_t* dest, uint32_t address, int size)
		{
			s_active->calls.push_back({'r', port, slot, address, size});
			const std::vector<uint8_t>& bytes = of(port, slot).bytes;
			for (int i = 0; i < size; ++i)
				dest[i] = address + i < bytes.size() ? bytes[address + i] : 0xFF;
			return of(port, slot).failing ? 0 : 1;
		}
		static int Save(Component_FileMcd*, uint32_t port, uint32_t slot, const uint8_t* src, uint32_t address, int size)
		{
			s_active->calls.push_back({'s', port, slot, address, size});
			if (of(port, slot).failing)
				return 0;
			std::vector<uint8_t>& bytes = of(port, slot).bytes;
			for (int i = 0; i < size; ++i)
				if (address + i < bytes.size())
					bytes[address + i] = src[i];
			return 1;
		}
		static int Erase(Component_FileMcd*, uint32_t port, uint32_t slot, uint32_t address)
		{
			s_active->calls.push_back({'e', port, slot, address, 0});
			return of(port, slot).failing ? 0 : 1;
		}

		McdPluginApi m_api = {};
		Component_FileMcd* m_saved;
		Card m_cards[2][4];
	};
} // namespace SioTest
