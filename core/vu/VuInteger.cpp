// VU integer instructions: 16-bit arithmetic on VI with the write backup that
// lets a branch in the next pair see the value from before the write.

#include "vu/VuInstruction.h"
#include "vu/VuOps.h"

using namespace VuField;

void vuRecordViBackup(VuRegisters& vu, uint32_t reg)
{
	vu.viBackupReg = reg;
	vu.viBackupValue = vu.VI[reg].US[0];
	vu.viBackupCount = 2;
}

namespace
{
	// Destination 0 changes nothing, not even the backup; sources are read
	// before the backup is taken, so a source may be the destination itself.
	template <typename Compute>
	void vuIntegerOp(VuRegisters& vu, uint32_t dest, Compute compute)
	{
		if (dest == 0)
			return;
		vuRecordViBackup(vu, dest);
		vu.VI[dest].US[0] = static_cast<uint16_t>(compute());
	}

	uint32_t vi(const VuRegisters& vu, uint32_t reg) { return vu.VI[reg].US[0]; }
} // namespace

void vuIADD(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, Id(c), [&] { return vi(vu, Is(c)) + vi(vu, It(c)); });
}

void vuISUB(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, Id(c), [&] { return vi(vu, Is(c)) - vi(vu, It(c)); });
}

void vuIADDI(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, It(c), [&] { return vi(vu, Is(c)) + static_cast<uint32_t>(Imm5(c)); });
}

void vuIAND(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, Id(c), [&] { return vi(vu, Is(c)) & vi(vu, It(c)); });
}

void vuIOR(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, Id(c), [&] { return vi(vu, Is(c)) | vi(vu, It(c)); });
}

void vuIADDIU(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, It(c), [&] { return vi(vu, Is(c)) + Imm15(c); });
}

void vuISUBIU(VuRegisters& vu)
{
	const uint32_t c = vu.code;
	vuIntegerOp(vu, It(c), [&] { return vi(vu, Is(c)) - Imm15(c); });
}
