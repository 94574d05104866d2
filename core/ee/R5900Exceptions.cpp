/*
 * Builds the guest address faults: each concrete constructor passes its own text to Init, which
 * formats the message and copies cpuRegs, so the object still describes the fault after guest
 * state moves on.
 */
#include "ee/R5900Exceptions.h"

#include "Utilities/FastFormatString.h"

#include <cstring>

BaseR5900Exception::BaseR5900Exception()
{
	std::memset(&registerSnapshot, 0, sizeof(registerSnapshot));
}

wxString BaseR5900Exception::FormatEePc() const
{
	FastFormatString text;
	text.Write(L"(EE pc:%8.8X) ", cpuRegs.pc);
	return text.GetString() + MessageText();
}

namespace R5900Exception
{
	void BaseAddressError::Init(uint32_t addr, bool store, const wxChar* text)
	{
		FastFormatString msg;
		msg.Write(L"%s, addr=0x%x [%s]", text, addr, store ? L"store" : L"load");
		m_message = msg.GetString();
		// For a misaligned fetch, eeExecOneFullPath throws before advancing pc, so the snapshot's
		// pc equals addr.
		registerSnapshot = cpuRegs;
		isStore = store;
		faultAddress = addr;
	}

	AddressError::AddressError(uint32_t addr, bool store)
	{
		Init(addr, store, L"Address error");
	}

	TLBMiss::TLBMiss(uint32_t addr, bool store)
	{
		Init(addr, store, L"TLB Miss");
	}
} // namespace R5900Exception
