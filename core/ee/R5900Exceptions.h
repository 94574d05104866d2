#pragma once

// Faults of the emulated EE program (not of the emulator). Each carries a
// copy of the register file taken when it was built, so whoever catches or
// logs it can tell where the guest was.

#include "ee/R5900.h"

#include <wx/string.h>

namespace Exception
{
	// Base of guest-side exceptions; deliberately apart from BaseException.
	class Ps2Generic
	{
	protected:
		wxString m_message;

	public:
		virtual ~Ps2Generic() = default;

		virtual uint32_t SnapshotPc() const = 0;
		virtual bool SnapshotInDelaySlot() const = 0;
		virtual wxString MessageText() const { return m_message; }

		virtual void Rethrow() const = 0;
		virtual Ps2Generic* Clone() const = 0;
	};
} // namespace Exception

// Rethrow and Clone as the most-derived class.
#define KV_R5900_EXCEPTION_BOILERPLATE(classname) \
public: \
	void Rethrow() const override { throw *this; } \
	classname* Clone() const override { return new classname(*this); }

class BaseR5900Exception : public Exception::Ps2Generic
{
	KV_R5900_EXCEPTION_BOILERPLATE(BaseR5900Exception)

public:
	EeRegisterFile registerSnapshot;

	// Empty message and a zeroed snapshot; derived classes fill both.
	BaseR5900Exception();

	uint32_t SnapshotPc() const override { return registerSnapshot.pc; }
	bool SnapshotInDelaySlot() const override { return registerSnapshot.inDelaySlot != 0; }

	// "(EE pc:XXXXXXXX) " with the live pc (not the snapshot's), then the message.
	wxString FormatEePc() const;
};

namespace R5900Exception
{
	class BaseAddressError : public BaseR5900Exception
	{
		KV_R5900_EXCEPTION_BOILERPLATE(BaseAddressError)

	public:
		bool isStore;
		uint32_t faultAddress;

	protected:
		BaseAddressError()
			: isStore(false)
			, faultAddress(0)
		{
		}

		// Message "<text>, addr=0x<hex> [load|store]", snapshot, fields.
		void Init(uint32_t addr, bool store, const wxChar* text);
	};

	class AddressError : public BaseAddressError
	{
		KV_R5900_EXCEPTION_BOILERPLATE(AddressError)

	public:
		AddressError(uint32_t addr, bool store);
	};

	class TLBMiss : public BaseAddressError
	{
		KV_R5900_EXCEPTION_BOILERPLATE(TLBMiss)

	public:
		TLBMiss(uint32_t addr, bool store);
	};
} // namespace R5900Exception
