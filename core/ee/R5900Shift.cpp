// Shifts. 32-bit shifts work on the low word and store it sign-extended;
// 64-bit shifts by 32 or more are full 64-bit shifts.

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"

using namespace EeField;

namespace
{
	uint32_t rtW() { return RtReg().UL[0]; }
	uint64_t rtD() { return RtReg().UD[0]; }
	uint32_t rsAmount32() { return RsReg().UL[0] & 31; }
	uint32_t rsAmount64() { return RsReg().UL[0] & 63; }

	uint64_t sll32(uint32_t value, uint32_t amount) { return Sext32(value << amount); }
	// Bit 31 of the shifted word fills bits 32-63, so a shift by 0 of a
	// negative word stays negative.
	uint64_t srl32(uint32_t value, uint32_t amount) { return Sext32(value >> amount); }
	uint64_t sra32(uint32_t value, uint32_t amount) { return Sext32(uint32_t(int32_t(value) >> amount)); }

	uint64_t sll64(uint64_t value, uint32_t amount) { return value << amount; }
	uint64_t srl64(uint64_t value, uint32_t amount) { return value >> amount; }
	uint64_t sra64(uint64_t value, uint32_t amount) { return uint64_t(int64_t(value) >> amount); }
} // namespace

namespace EeInterp
{
	void SLL() { WriteD0(Rd(), sll32(rtW(), Sa())); }
	void SRL() { WriteD0(Rd(), srl32(rtW(), Sa())); }
	void SRA() { WriteD0(Rd(), sra32(rtW(), Sa())); }
	void SLLV() { WriteD0(Rd(), sll32(rtW(), rsAmount32())); }
	void SRLV() { WriteD0(Rd(), srl32(rtW(), rsAmount32())); }
	void SRAV() { WriteD0(Rd(), sra32(rtW(), rsAmount32())); }

	void DSLL() { WriteD0(Rd(), sll64(rtD(), Sa())); }
	void DSRL() { WriteD0(Rd(), srl64(rtD(), Sa())); }
	void DSRA() { WriteD0(Rd(), sra64(rtD(), Sa())); }
	void DSLL32() { WriteD0(Rd(), sll64(rtD(), Sa() + 32)); }
	void DSRL32() { WriteD0(Rd(), srl64(rtD(), Sa() + 32)); }
	void DSRA32() { WriteD0(Rd(), sra64(rtD(), Sa() + 32)); }
	void DSLLV() { WriteD0(Rd(), sll64(rtD(), rsAmount64())); }
	void DSRLV() { WriteD0(Rd(), srl64(rtD(), rsAmount64())); }
	void DSRAV() { WriteD0(Rd(), sra64(rtD(), rsAmount64())); }
} // namespace EeInterp
