/*
 * Runs one VU program on the interpreter and on a recompiler from the same captured state and
 * returns their differences as text lines. CaptureStart stores registers and memories. RunOn puts
 * them back, lets one engine run and fills a VuSnapshot, and Compare sets two snapshots side by
 * side after taking out what the divergence table masks. The engines work on the global VU0 and
 * VU1 state, so they run one after the other, and CaptureStart has to come before the first run.
 * The table also carries predicates that sort single-operand differences for a test of special
 * values.
 */
#pragma once

// The differential harness of the VU recompilers: one register image, data
// memory and micro memory go into the VU interpreter and into a recompiler
// provider; both run until the program ends (or a number of rounds of a
// cycle budget); then VF, VI, ACC, R, Q, P, the flags, TPC, the running bit and
// data memory are compared; on VU0 also the window of its data addresses
// onto VU1's registers (VF, then the VI slots), which both runs start from
// the same. What the two may differ in is listed once, in
// VuDocumentedDivergences, each with its reason; any other difference is a
// fault.

#include "vu/VUmicro.h"

#include "support/VuRecompilerModes.h"
#include "support/VuTestUnit.h"

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace KvTest
{
	// Fields of the comparison a divergence may mask.
	enum VuCompared : uint32_t
	{
		// Compare tests a row's field for equality with one of these values, so a row names
		// exactly one of them; or-ing two together would match neither test and mask nothing.
		VuCompared_StatusBits = 1, // the bits of `mask` in the status flag
		VuCompared_Tpc = 2,        // TPC (and the cycle count)
		// Compare has no branch for this value, so such a row masks nothing: a program that takes
		// one of these paths still reports its difference. The row serves as a record and, where
		// it has a predicate, explains special-value differences.
		VuCompared_Path = 4,       // the path itself: programs are written so both paths agree
	};

	// One value where a recompiler and the interpreter part in the table of
	// special operands (VuRecSpecialValues): an op of one lane's operands.
	struct VuSpecialValueDifference
	{
		// The three strings are compared by content and case, so a spelling that differs from the
		// ones the predicates use makes a row silently stop covering its differences.
		const char* engine; // "zavedER" or "SuperVU"
		const char* op;     // the mnemonic, as VuOpList names it
		const char* field;  // "result", "MAC", "status", "clip", "Q" or "P"
		int lane;           // of a result; -1 for a flag, Q or P
		// Raw bit patterns, not floats, so NaN payloads, denormals and the sign of a zero survive.
		// AnyOperand looks at all three arrays whether or not the op reads them.
		uint32_t fs[4], ft[4], acc[4];
		uint32_t interp, rec;

		bool Is(const char* e) const { return std::strcmp(engine, e) == 0; }
		bool OpIs(const char* o) const { return std::strcmp(op, o) == 0; }
		bool OpStarts(const char* prefix) const { return std::strncmp(op, prefix, std::strlen(prefix)) == 0; }
		bool FieldIs(const char* f) const { return std::strcmp(field, f) == 0; }
		// A lane's operands (every lane for a flag, Q, P or an outer product)
		// of which one satisfies `test`.
		template <typename Test>
		bool AnyOperand(Test test) const
		{
			// A flag, Q or P has lane -1 and may depend on any lane, and an outer product takes
			// its factors from other lanes than the one it writes, so these look at all four. For
			// an ADD with lane 2, an infinity in fs[0] alone gives false, while for OPMSUB it
			// gives true.
			const bool crossLanes = lane < 0 || OpStarts("OP");
			for (int l = 0; l < 4; ++l)
				if ((crossLanes || l == lane) && (test(fs[l]) || test(ft[l]) || test(acc[l])))
					return true;
			return false;
		}
	};

	namespace VuValue
	{
		// The exponent bits are all ones in both cases: 0x7F800000 is an infinity, 0x7FC00000 a
		// NaN, and either sign counts.
		inline bool InfOrNan(uint32_t v) { return (v & 0x7F800000) == 0x7F800000; }
		// Exponent bits zero and mantissa not: 0x00000001 to 0x007FFFFF and the same with the sign
		// bit. Zeros are left out, so a predicate that treats denormals as zero has to ask for
		// both.
		inline bool Denormal(uint32_t v) { return (v & 0x7F800000) == 0 && (v & 0x7FFFFF) != 0; }
		// Dropping the sign bit makes +0 and -0 both count.
		inline bool Zero(uint32_t v) { return (v & 0x7FFFFFFF) == 0; }
		inline bool Special(uint32_t v) { return InfOrNan(v) || Denormal(v); }
		// Tests the sign bit alone, so -0 and NaNs with the sign set count as negative too.
		inline bool Negative(uint32_t v) { return (v >> 31) != 0; }
	} // namespace VuValue

	// One row of the table. Compare reads field, mask and budgetOnly; name and reason are for the
	// reader, and the predicate is for the special-value table. A row that leaves the predicate
	// null must be checked for that before it is called.
	struct VuDivergence
	{
		const char* name;
		uint32_t field;
		// Set bits are removed from the status comparison in every run the row applies to, so each
		// bit added here also hides real faults in that bit.
		uint32_t mask;   // for the status bits
		// True makes Compare skip the row unless its caller says the run was stopped by the
		// budget, so the masking does not weaken the check of programs that end by themselves.
		bool budgetOnly; // only when the run stopped by its budget
		const char* reason;
		// The differences of the special-value table this row explains.
		bool (*coversSpecialValue)(const VuSpecialValueDifference&) = nullptr;
	};

	// The documented divergences between the interpreter and the recompilers.
	inline const std::vector<VuDivergence>& VuDocumentedDivergences()
	{
		// Built once at the first call and shared from then on. The order of the rows has no
		// effect on Compare, since their masks are joined. The predicates are lambdas without
		// captures, which is what lets them convert to the plain function pointer.
		static const std::vector<VuDivergence> table = {
			{"status U/O and US/OS bits", VuCompared_StatusBits, 0x30C, false,
				"the recompilers take underflow and overflow from clamped SSE results; the interpreter from the VU's own float "
				"format, which has no infinities"},
			{"status ZS and SS bits", VuCompared_StatusBits, 0xC0, false,
				"the interpreter keeps the previous instruction's Z and S there (its earlier sticky bits dropped); the "
				"recompilers or in every flag-setting instruction's bits, and with \"vuFlagHack\" only those some later "
				"instruction reads"},
			{"MAC and status after an E-bit end", VuCompared_Path, 0, false,
				"zavedER computes the MAC flag and the non-sticky status bits only for instructions whose flags a later "
				"instruction can read, and it looks for readers past a register jump but not past an E bit: test programs "
				"that check the final flags end through JR"},
			{"MAC w bits after OPMULA and OPMSUB", VuCompared_Path, 0, false,
				"the interpreter leaves the w bits of the previous instruction, the recompilers clear them (dest xyz): "
				"random programs end with a full-vector op"},
			{"FTOI of positive values out of range and of positive NaN patterns", VuCompared_Path, 0, false,
				"zavedER and SuperVU saturate them to 0x7FFFFFFF, the interpreter gives the host's 0x80000000: the named "
				"zavedER and SuperVU cases run without the interpreter",
				[](const VuSpecialValueDifference& d) {
					// The interpreter's 0x80000000 against the recompilers' 0x7FFFFFFF.
					return d.OpStarts("FTOI") && d.interp == 0x80000000 && d.rec == 0x7FFFFFFF;
				}},
			{"CLIP of a NaN in Fs (and, for SuperVU, in Ft.w)", VuCompared_Path, 0, false,
				"zavedER and SuperVU compare the NaN unordered (minus judgment set, plus clear; a NaN w sets every minus "
				"judgment in SuperVU), the interpreter first clamps it to +-Fmax: the named cases run without the "
				"interpreter",
				[](const VuSpecialValueDifference& d) {
					// The field is not tested, so this holds for whatever the table records of a
					// CLIP. With lane -1 a NaN or infinity in any lane is enough.
					return d.OpIs("CLIP") && d.AnyOperand(VuValue::InfOrNan);
				}},
			{"ABS of denormals, infinities and NaNs", VuCompared_Path, 0, false,
				"zavedER and SuperVU clear the sign bit alone (their ABS emitters take no clamp), the interpreter clamps the "
				"operand first (a denormal to +0, an infinity or a NaN to +Fmax): random programs' values are finite, the "
				"named SuperVU case runs without the interpreter",
				[](const VuSpecialValueDifference& d) {
					// Works on the one lane of the result: a denormal in x explains a difference
					// in ABS.x but not one in ABS.y.
					return d.OpIs("ABS") && d.AnyOperand(VuValue::Special);
				}},
			{"ADD, SUB, MUL, MADD, MSUB and ITOF rounding", VuCompared_Path, 0, false,
				"the interpreter rounds to nearest (a multiply-add once, in double precision), the recompilers under the VU's "
				"MXCSR mode (toward zero by default; a multiply-add twice), ITOF of integers beyond 2^24 too: random programs "
				"take values whose sums, products and conversions are exact (VuRecSpecialValues checks each engine's result)",
				[](const VuSpecialValueDifference& d) {
					// One unit in the last place of a result of finite operands.
					const uint32_t gap = d.interp > d.rec ? d.interp - d.rec : d.rec - d.interp;
					// Neighbouring floats of one sign have neighbouring bit patterns, also across
					// an exponent step: 0x3F7FFFFF and 0x3F800000 have a gap of 1. The sign test
					// keeps out 0x7FFFFFFF against 0x80000000, which are one apart as integers but
					// not as values.
					return d.FieldIs("result") && gap == 1 && (d.interp >> 31) == (d.rec >> 31);
				}},
			{"zavedER under \"vuOverflow\" alone: infinities and NaNs in FMAC operands", VuCompared_Path, 0, false,
				"in the basic clamp mode zavedER's FMAC emitters clamp only the operands of their clamp set (SUB's and MUL's, "
				"MADDbc's Fs) and then the result, so an infinity or NaN in another operand gives the SSE result clamped "
				"(0 x inf and inf - inf give +Fmax, never a NaN); the clamp keeps no sign, so a negative NaN pattern becomes "
				"+Fmax also in SUB and MUL; MAX and MINI order NaNs as integers and pass them on; the interpreter clamps the "
				"operands to +-Fmax by their sign first: random values are finite, VuRecSpecialValues checks zavedER's "
				"results",
				[](const VuSpecialValueDifference& d) {
					// Q and P are left out because the FDIV and EFU rows explain them by their own
					// conditions. Results, MAC, status and clip remain, as a clamped operand can
					// change any of them.
					return d.Is("zavedER") && !d.FieldIs("Q") && !d.FieldIs("P") && d.AnyOperand(VuValue::InfOrNan);
				}},
			{"SuperVU's MSUB with an infinite ACC", VuCompared_Path, 0, false,
				"SuperVU subtracts the product from ACC as it stands and clamps the result (ACC +inf minus Fmax gives Fmax), "
				"the interpreter clamps ACC first (Fmax minus Fmax gives 0): random values are finite, VuRecSpecialValues "
				"checks SuperVU's result",
				[](const VuSpecialValueDifference& d) {
					// The prefix takes in every mnemonic that begins with MSUB, so the broadcast
					// forms and those that write ACC are covered along with the plain one.
					return d.Is("SuperVU") && d.OpStarts("MSUB") && d.AnyOperand(VuValue::InfOrNan);
				}},
			{"status IS and DS after FDIV ops", VuCompared_StatusBits, 0xC00, false,
				"the recompilers set IS and DS together with the I and D of an FDIV op; the interpreter moves I and D into them "
				"only at the next FDIV op"},
			{"status I and D read right after an FDIV result", VuCompared_Path, 0, false,
				"zavedER merges the FDIV flags into the status instance of the pair where the Q latency reaches 4, stamped after "
				"that pair's stall: a flag read in the four pairs after a WAITQ sees the bits from before; the interpreter shows "
				"them with Q. Programs read the FDIV flags later"},
			{"rounding of inexact FDIV and EFU results", VuCompared_Path, 0, false,
				"the recompilers divide and take roots under the VU's MXCSR (round toward zero), the interpreter rounds to "
				"nearest: random programs divide by powers of two and take roots of powers of four",
				[](const VuSpecialValueDifference& d) {
					// Subtracts the smaller from the larger because the values are unsigned and
					// the other order would wrap to a huge gap.
					const uint32_t gap = d.interp > d.rec ? d.interp - d.rec : d.rec - d.interp;
					// One third shows the gap of 1: rounded to nearest it is 0x3EAAAAAB, toward
					// zero 0x3EAAAAAA. Two or more steps apart is not explained by rounding here.
					return (d.FieldIs("Q") || d.FieldIs("P")) && gap == 1;
				}},
			{"ESIN, EEXP, EATAN, EATANxy and EATANxz", VuCompared_Path, 0, false,
				"zavedER computes the series of its constants (checked against a float model of them), SuperVU x87 sequences "
				"(checked within 1 ulp of a long-double reference), the interpreter the host's libm functions: random "
				"programs leave them out",
				[](const VuSpecialValueDifference& d) {
					// The EATAN prefix also matches EATANxy and EATANxz. No bound on the distance
					// is tested, since the engines use different approximations.
					return d.OpIs("ESIN") || d.OpIs("EEXP") || d.OpStarts("EATAN");
				}},
			{"EFU ops of zero or negative operands", VuCompared_Path, 0, false,
				"zavedER takes the magnitude for ESQRT and ERSQRT and divides by a zero for ERCPR, ERSQRT, ERSADD and ERLENG, "
				"SuperVU divides by it too and clamps the quotient to +Fmax; the interpreter passes a negative operand "
				"through and gives 0 for a zero (a denormal reads as one): random EFU operands are positive",
				[](const VuSpecialValueDifference& d) {
					// P has lane -1, so AnyOperand tests all four lanes of fs, ft and acc, which
					// suits the ops that sum over several lanes.
					return d.FieldIs("P") && d.AnyOperand([](uint32_t v) {
						// Zero already accepts -0, and a denormal is asked for separately because
						// Zero looks for an all-clear magnitude while the engines read a denormal
						// as zero.
						return VuValue::Zero(v) || VuValue::Negative(v) || VuValue::Denormal(v);
					});
				}},
			{"RSQRT by a zero root, SQRT of -0", VuCompared_Path, 0, false,
				"zavedER and SuperVU give +-Fmax with the sign of Fs and I alone for 0 / 0, and count -0 as negative (I); the "
				"interpreter sets D as well, gives a signed zero for 0 / 0 and takes -0 as zero: random programs leave "
				"zero roots out",
				[](const VuSpecialValueDifference& d) {
					// The root is taken from lane 0 of ft alone and not through AnyOperand, so a
					// zero in Fs does not make the row match.
					const uint32_t root = d.ft[0];
					// RSQRT matches a zero root of either sign, SQRT only a negative one. So ft[0]
					// 0x80000000 is covered for both ops, and 0x00000000 for RSQRT alone.
					return (d.OpIs("RSQRT") && (VuValue::Zero(root) || VuValue::Denormal(root))) ||
						(d.OpIs("SQRT") && VuValue::Negative(root) && (VuValue::Zero(root) || VuValue::Denormal(root)));
				}},
			{"LQD and SQD with VI0, and VU0's VI0-based addresses with offset bit 10", VuCompared_Path, 0, false,
				"zavedER addresses VI0 - 1 (the last quadword of VU1 memory, VU1's register quadword 63 from VU0) and keeps VU0's "
				"constant addresses inside its data memory; the interpreter addresses quadword 0, and its VU0 offset sum can "
				"reach the window: random programs leave these forms out"},
			{"ILW and ILWR with more than one lane", VuCompared_Path, 0, false,
				"zavedER loads the first lane of dest (x before y, z, w), the interpreter the last: random programs name one "
				"lane"},
			{"RNEXT into VF0, XTOP on VU0", VuCompared_Path, 0, false,
				"zavedER and SuperVU advance R without a destination, and zavedER reads VIF0's TOP (always 0) on VU0; the "
				"interpreter does nothing for either: random programs leave them out (the named SuperVU case runs without "
				"the interpreter)"},
			{"a lower op that also updates VI or R beside an upper op writing the same VF", VuCompared_Path, 0, false,
				"the upper op's result stands in both; zavedER keeps the VI increment or decrement of LQI/LQD and the R advance "
				"of RNEXT, the interpreter drops the whole lower op: random programs keep the two apart"},
			{"status Z and S after an FDIV op that ends after a later FMAC op", VuCompared_Path, 0, false,
				"the interpreter's FDIV result carries the Z and S bits from its own start into the status flag, over those of "
				"the FMAC ops in between; zavedER merges only I and D: random programs with FDIV ops read no status and drain "
				"the divider before their last FMAC op"},
			{"FSSET while an FDIV op is in flight", VuCompared_Path, 0, false,
				"the interpreter's FSSET rewrites the flags the FDIV op will carry into the status flag (its I and D come back "
				"from the status before the FDIV); zavedER's FDIV result sets I and D of its own: random programs with FDIV "
				"ops have no flag ops"},
			{"Q read by the upper op of a pair that stalls past an FDIV result", VuCompared_Path, 0, false,
				"zavedER's upper op reads Q after the pair's stall (the new result), the interpreter's before it (also after a "
				"lower op's wait on an FMAC result: the longer soak, VU0 round 4483): random programs with FDIV ops have no "
				"EFU ops or WAITP, and no upper op reading Q beside a lower op that may wait"},
			{"a read of a VF register that two ops in flight write", VuCompared_Path, 0, false,
				"the interpreter's stall waits for the first of them in its pipeline slots (it may be the older one), zavedER "
				"for the newest, so later flag, Q and P reads come at other cycles (found by the longer soak, VU1 round "
				"5311): random programs leave such reads out"},
			{"SuperVU: the sticky status bits after an FMAC op whose status no flag read sees", VuCompared_Path, 0, false,
				"SuperVU computes an FMAC op's status only where a status read (or its block's end) sees that op's result, "
				"and a status takes its sticky bits from the last one computed, so a later FSOR or FSEQ misses the Z and S of "
				"such an op in ZS and SS, which the interpreter carries into the next op's status (only an FSAND with bit 6 "
				"or 7 in its immediate keeps every status computed); SuperVU's own flag code also puts an op's Z and S into "
				"ZS and SS at once and keeps every earlier sticky bit, the interpreter only the previous op's: flag programs "
				"read no ZS or SS bit an FMAC op set (FSAND leaves them out, FSOR sets them, FSEQ compares the status "
				"from before the first FMAC result)"},
			{"SuperVU's truncating ADDi and ADDq under \"VuAddSubHack\"", VuCompared_Path, 0, false,
				"SuperVU's ADDi and ADDq of one field into a register apart from Fs clear the bits of the operand with the "
				"smaller exponent below one place under the other's last (all but the sign from 25 places on) before they "
				"add; the interpreter adds (only ADDi of one operand pair takes a fixed sum): random programs add values "
				"whose sums are exact, which the truncation keeps, and the named SuperVU cases check the truncated sums"},
			{"SuperVU's ADDbc and ADDAbc with VF00's 0.0 as an operand", VuCompared_Path, 0, false,
				"SuperVU drops the add of 0.0, so a -0.0 (or a denormal) in the other operand stays; the interpreter adds and "
				"gives +0.0: random programs give these forms an operand that holds no -0.0, and the named SuperVU case "
				"checks the -0.0"},
			{"the timing around ILW and ILWR", VuCompared_Path, 0, false,
				"zavedER stalls a reader of the loaded VI for the load's latency of 4 (a branch then reads the loaded value, "
				"and flag reads move with the stall); the interpreter runs the load in its integer pipe with latency 3, and "
				"its branch reads the value from before the load: random programs leave ILW and ILWR out (named cases cover "
				"them)"},
			{"a conditional branch right after XTOP, XITOP or the VI update of LQI, LQD, SQI, SQD", VuCompared_Path, 0, false,
				"zavedER's branch reads the register's value from before such a write, as after every VI write; the "
				"interpreter keeps that value only for the integer ops and reads the new one (also after such a write in the "
				"delay slot of a branch to it: the longer soak, VU1 round 1339): random programs put no branch there"},
			{"SuperVU: a program that runs into the end of micro memory", VuCompared_Path, 0, false,
				"SuperVU's analysis ends the program after the last pair of micro memory (it logs \"inf vuN prog\" with the "
				"start), the interpreter and zavedER wrap to pair 0 and run on: test programs end before the last pair (the "
				"named SuperVU case checks the end)"},
			{"SuperVU: XTOP on VU0", VuCompared_Path, 0, false,
				"SuperVU reads VIF0's TOP there, as zavedER does; the interpreter does nothing: random programs leave XTOP out "
				"on VU0"},
			{"SuperVU: a store into a packet that an XGKICK sends", VuCompared_Path, 0, false,
				"SuperVU hands the packet to PATH1 after the pair that follows the XGKICK (with \"XgKickHack\" up to four pairs "
				"later, within the block), the interpreter at the XGKICK itself: test programs store nothing into a kicked "
				"packet before its transfer (PATH1's bytes are compared beside the harness)"},
			{"RINIT and RXOR of a VF register still being computed", VuCompared_Path, 0, false,
				"zavedER stalls them until the lane's value is there, the interpreter's stall differs (found by the soak: the "
				"flag reads after them then see other instances): random programs take their operand from a register no op "
				"writes"},
			{"a conditional branch in a pair that stalls, right after a VI write", VuCompared_Path, 0, false,
				"zavedER's branch then reads the new value of the register, the interpreter's the value from before the write "
				"(found by the longer soak, VU1 round 1299): random programs put no upper op that may wait beside a branch"},
			{"a conditional branch after writes of its VI register in more than one of the four pairs before it", VuCompared_Path,
				0, false,
				"zavedER's branch reads the value from before the oldest of those writes, the interpreter's VI backup only the "
				"value from before the last one (found by the longer soak, VU0 round 1726): random programs keep one writer "
				"there"},
			{"FSSET beside or within four cycles after a flag-setting upper op", VuCompared_Path, 0, false,
				"zavedER's FSSET keeps the Z and S lane bits of the newest status instance written (even one not yet visible, "
				"or the pair's own upper op's); the interpreter's takes them from the status visible before the pair, and the "
				"pending FMAC flags do not land after it: random programs put no upper op in the pair of an FSSET or the three "
				"that run before it (also through a branch to it: the longer soak, VU0 round 29769)"},
			{"a flag read in a pair that stalls on an FMAC result", VuCompared_Path, 0, false,
				"the interpreter's stall retires, with the awaited op, every FMAC op whose age has reached 3 at the new cycle, so "
				"the flags of the op issued a cycle after the awaited one show a cycle earlier than without a stall; zavedER "
				"reads the instance of the stalled cycle (found by the longer soak, VU0 round 1632): random programs put no op "
				"that may wait in a flag read's pair or the three before it"},
			{"flag reads in the three pairs after a stall on an FMAC result", VuCompared_Path, 0, false,
				"the interpreter's stall retires the awaited op first and the older ops due with it after it (in slot order), "
				"so an older op's flags can stand until the next FMAC op retires; zavedER reads the newest instance due (found "
				"by the longer soak, VU0 round 1857): random programs put no op that may wait in the three pairs before a flag "
				"read"},
			{"flag reads beside FDIV and EFU stalls", VuCompared_Path, 0, false,
				"the two engines stall a second FDIV or EFU op (and what waits on Q or P) by different counts, so flag reads "
				"after such a stall see different instances: random programs with FDIV or EFU ops have no flag reads"},
			{"clip reads within four cycles of FCSET", VuCompared_Path, 0, false,
				"the interpreter's FCSET writes the clip flag at once, but every FMAC-pipe op issued in the three cycles before "
				"it (each lower NOP among them) lands the clip of its own issue over it as it retires, and the FCSET's own entry "
				"the new clip after its latency, so a read there sees the new or the old clip by what ran before; zavedER's "
				"FCSET writes a clip instance, SuperVU's a clip cell, visible after four cycles like a CLIP judgement, also "
				"at a block boundary (SuperVU once showed it at once at a branch target: the longer soak, VU1 round 19392, "
				"now SuperVuDifferentialTest.AnFcsetInADelaySlotShowsAtTheTargetAfterItsLatency): random programs read no flag "
				"in the three pairs after FCSET, also through a branch (VU1 round 13647 read one two pairs after it there)"},
			{"CLIP and FCSET in one pair", VuCompared_Path, 0, false,
				"zavedER's FCSET replaces the clip instance the pair's CLIP wrote, the interpreter's CLIP lands after the "
				"FCSET: random programs keep the two apart"},
			{"the MAC flag's O and U bits (8-15)", VuCompared_Path, 0, false,
				"zavedER does not emulate underflow and overflow (its MAC bits 8-15 are never set, its status U and O only "
				"cleared) and SuperVU's flag update writes bits 8-15 as 0; the interpreter sets them from its own float "
				"format (MUL.xyzw of (Fmax, -Fmax, 0x00800000, 1.0) by (2, 2, 0.25, 1): MAC 0xC242 against 0x0042): random "
				"programs' values stay far from both ends of the range",
				[](const VuSpecialValueDifference& d) {
					// Covers a MAC difference only if it lies wholly in bits 8-15. 0xC242 against
					// 0x0042 differ by 0xC200, which the mask clears, so it is covered; a further
					// difference in bit 6 would leave 0x40 and be reported.
					return d.FieldIs("MAC") && ((d.interp ^ d.rec) & ~0xFF00u) == 0;
				}},
			{"SuperVU under \"vuOverflow\" alone: FMAC operands unclamped", VuCompared_Path, 0, false,
				"SuperVU clamps FMAC sources only under \"vuExtraOverflow\" and in the basic mode clamps the result alone, "
				"so an infinity or NaN operand gives the SSE result clamped (0 x inf and inf - inf give +Fmax, -NaN x 1 gives "
				"+Fmax, with the MAC and status of that result); the interpreter clamps every operand to +-Fmax first: "
				"random values are finite",
				[](const VuSpecialValueDifference& d) {
					// The counterpart of the zavedER row above for the other engine; Q and P are
					// again left to the FDIV and EFU rows.
					return d.Is("SuperVU") && !d.FieldIs("Q") && !d.FieldIs("P") && d.AnyOperand(VuValue::InfOrNan);
				}},
			{"a multiply-add whose product overflows with finite operands", VuCompared_Path, 0, false,
				"the interpreter multiplies and adds in one step in double precision and saturates the sum (-Fmax x -132, "
				"then 169 x Fmax subtracted: -Fmax); both recompilers clamp the product to +-Fmax first and then add in "
				"single precision (Fmax - Fmax: 0): random values' products stay finite",
				[](const VuSpecialValueDifference& d) {
					// Only ops that add a product to ACC or subtract it have a separate product to
					// overflow. OPMULA and the plain MUL forms fall out here.
					if (!(d.OpStarts("MADD") || d.OpStarts("MSUB") || d.OpStarts("OPMSUB")))
						return false;
					// These are exact matches of two magnitudes with the sign dropped, not a
					// range: 0x7F7FFFFE is not covered. A new large operand in the special-value
					// table would need its magnitude added here.
					return d.AnyOperand([](uint32_t v) { return (v & 0x7FFFFFFF) == 0x7F7FFFFF || (v & 0x7FFFFFFF) == 0x71800000; });
				}},
			{"FDIV ops with infinite or NaN operands", VuCompared_Path, 0, false,
				"the basic clamp mode of both recompilers clamps FDIV results, not DIV's operands, and zavedER does not clamp "
				"RSQRT's root (0 / NaN gives +Fmax, Fmax / +inf 0, +inf / +inf +Fmax, 1 / sqrt(+inf) 0); the interpreter "
				"clamps the operands to +-Fmax first: random FDIV operands are finite",
				[](const VuSpecialValueDifference& d) {
					// FDIV ops take one scalar from each source, held in lane 0, so only these two
					// are looked at and an infinity in another lane explains nothing.
					return d.FieldIs("Q") && (VuValue::InfOrNan(d.fs[0]) || VuValue::InfOrNan(d.ft[0]));
				}},
			{"EFU ops of infinities, NaNs and sums past Fmax", VuCompared_Path, 0, false,
				"the recompilers compute EFU ops in SSE (zavedER) or x87 (SuperVU) from the operands as they stand and clamp "
				"the result (SuperVU) or not (zavedER: an infinity or NaN in P); the interpreter clamps the operands and "
				"gives +inf for a sum of squares past Fmax: random EFU operands are small and positive",
				[](const VuSpecialValueDifference& d) {
					// With the sign off, bit patterns order like magnitudes, so an integer
					// comparison is enough. 0x5F800000 is 2^64, whose square 2^128 is already past
					// the largest finite single, so one such operand overflows a sum of squares.
					return d.FieldIs("P") &&
						d.AnyOperand([](uint32_t v) { return VuValue::InfOrNan(v) || (v & 0x7FFFFFFF) >= 0x5F800000; });
				}},
			{"TPC after a budget exit", VuCompared_Tpc, 0, true,
				"the recompilers test the budget at block starts (a block runs whole), the interpreter after every pair"},
			{"flags seen by a pair that stalls on a VF read", VuCompared_Path, 0, false,
				"the interpreter retires every result due at the stalled cycle before the pair runs, so the pair sees flags "
				"three cycles old; SuperVU's markers make them visible four cycles after their producer: random programs read "
				"flags only where no upper op runs in the four pairs before"},
			{"SuperVU flags read across a block boundary within four cycles of a result", VuCompared_Path, 0, false,
				"SuperVU copies a block's last MAC, status and clip into the flag registers as the block ends, so the next "
				"block sees a result of the block's last cycles at once: test programs read flags in a later block four "
				"cycles or more after the last result"},
			{"SuperVU branch at a block's start reading a VI the pair before it wrote", VuCompared_Path, 0, false,
				"the interpreter gives a branch the value a VI register had before an integer write in the pair just before "
				"it; SuperVU's analysis finds such writes only inside the branch's block, so a branch right after another "
				"branch's delay slot, or at a branch target, reads the new value: random programs put no VI write just "
				"before a branch"},
			{"SuperVU: a stall on one of two paths into a block", VuCompared_Path, 0, false,
				"SuperVU analyses a block once, from the first path its analysis follows into it (a branch's target before its "
				"fall-through), and runs it with that path's stalls on every path; the interpreter stalls on the path it runs, "
				"so where a VF result is in flight on one path only, later Q and flag reads see their results a cycle apart "
				"(the longer soak, VU0 round 6445: the CLIP at 0x48 waits for the MADD at 0x30 on the fall-through into 0x40, "
				"and the RSQRT's Q reaches the MULAq at 0x70 on the interpreter only; SuperVuSoakTest."
				"AStallOnOneOfTwoPathsIntoABlock; also round 8860, an FTOI0 after a SUBw): random programs with conditional "
				"branches put no op that may wait for an FMAC result in the first three pairs of a block"},
			{"SuperVU: flags around a delay slot that is a branch target", VuCompared_Path, 0, false,
				"when a branch's delay slot is also another branch's target, and an upper op runs beside that branch, the "
				"MAC and status of the upper op in the delay slot never show on SuperVU, not even at the program's end, also "
				"where neither branch is taken (the longer soak, VU0 round 13098; SuperVuSoakTest."
				"FlagsAroundADelaySlotThatIsABranchTarget; without either branch the engines agree), not yet mended: random "
				"programs put no upper op beside a conditional branch whose delay slot a branch targets, nor in that slot"},
			{"SuperVU: broadcast MUL and MADD clamp VF[fs] in place", VuCompared_Path, 0, false,
				"SuperVU's MULbc, MULAbc, MADDbc and MADDAbc clamp the host register holding VF[fs] on the op's lanes whatever "
				"\"vuOverflow\" says (an infinity or NaN becomes the largest finite value; a negative NaN +max unless "
				"\"vuSignOverflow\"; a denormal, read as zero under the VU's MXCSR, becomes a zero of its sign), so later ops "
				"of the block, and VF[fs] when its register is written back, see the clamped value (MADDz.z vf10, vf8, vf5z "
				"with VF8.z 0x80400000 has left VF8.z 0x80000000 in a random program); the interpreter clamps only the "
				"operands it reads: random values are finite, the named case checks SuperVU's result"},
			{"SuperVU's MSUB in place and VF00 multiply shortcuts", VuCompared_Path, 0, false,
				"with mask 15 and the destination in the register of a factor (S, T of the vector form) SuperVU computes "
				"-(P - ACC), -0.0 where ACC equals the product (the interpreter +0.0); S times VF00's x, y or z is +0.0 "
				"whatever S's sign, MADD by them and MADDi/MADDq of VF00 keep ACC (the interpreter adds a signed zero), and "
				"MADDAi/MADDAq of VF00 with w add +0.0 to all four lanes of ACC (an unwritten -0.0 becomes +0.0): random "
				"SuperVU programs redraw these words (VuRandomUpper::SuperVuWord; the flag programs every word giving a -0.0), "
				"the named cases check SuperVU's results"},
			{"SuperVU: the MAC sign bit and the status S and SS bits of a -0.0 result", VuCompared_Path, 0, false,
				"SuperVU's flag update takes the sign bits of the lanes that are not zero, so a -0.0 lane sets its zero bit "
				"alone (Z and ZS in the status); the interpreter and zavedER set its sign bit as well, and S and SS (found by "
				"the longer SuperVU soak, VU0 round 8772, VU1 round 17712): soak rounds with flag reads have no multiplying "
				"ops, whose products with a zero factor give -0.0; the random flag programs redraw an FMAC op while a lane it "
				"writes gets a -0.0 from the sources; the SuperVU flag update's own cases check its bits",
				[](const VuSpecialValueDifference& d) {
					// Products with a zero (or denormal, read as zero) factor give -0.0 lanes.
					const uint32_t signBits = d.FieldIs("MAC") ? 0xF0u : d.FieldIs("status") ? 0x82u
																							 : 0u;
					// For any other field signBits is 0 and the row does not match. Otherwise
					// every differing bit has to be a sign bit: MAC 0x0011 against 0x0001 differ
					// by 0x10, inside 0xF0, and are covered, while 0x0011 against 0x0010 differ in
					// a zero bit and are not.
					return d.Is("SuperVU") && signBits && ((d.interp ^ d.rec) & ~signBits) == 0 &&
						d.AnyOperand([](uint32_t v) { return VuValue::Zero(v) || VuValue::Denormal(v); });
				}},
			{"pairs run at the first target of a branch in a taken branch's delay slot", VuCompared_Path, 0, false,
				"the interpreter re-arms its branch countdown with 2 and runs two pairs there; the recompilers run the one pair "
				"the second branch's delay slot holds: test programs put a NOP in the pair after the first target"},
		};
		// The reference stays good until the program exits, so callers may keep pointers to the
		// rows.
		return table;
	}

	// The visible state of one engine after its run, copied out because the next run overwrites
	// the same global registers and memory.
	struct VuSnapshot
	{
		VuReg128 vf[32];
		// Slots 0 to 15 hold only the low 16 bits of the integer registers, the rest the full 32
		// bits of the control registers. RunOn makes that cut.
		uint32_t vi[32];
		VuReg128 acc;
		// The unit's bit as it stands in the status register, so it is 0x100 and not 1 for a
		// running VU1, and 0 once the program has ended.
		uint32_t running;
		std::vector<uint8_t> data;
		// Stays empty when the harness is for VU1, and Compare then has nothing to go through.
		std::vector<uint8_t> window; // VU0: VU1's 64 register quadwords
	};

	// Owns only the captured start; the providers belong to the caller, who must have reserved
	// whatever they need. One capture serves any number of runs, since each begins by restoring
	// it.
	class VuDifferentialHarness
	{
	public:
		// Only bit 0 of the number counts, which keeps the unit in the range the other methods
		// assume.
		explicit VuDifferentialHarness(unsigned unit)
			: m_unit(unit & 1)
		{
		}

		// Gives out the live global registers even from a const harness, so tests can set them up
		// before CaptureStart. Changes made after it are lost at the next RunOn.
		VuRegisters& Regs() const { return vuUnitRegs(m_unit); }
		// Also used as the size of data memory throughout this class, which relies on the two
		// memories of a unit being equally large.
		uint32_t MicroSize() const { return m_unit ? Vu1MemorySize : Vu0MemorySize; }
		// Both units' bits are in VU0's VPU_STAT register, also when VU1 is the one that runs, so
		// this must be tested against VU0.VI and not Regs().VI.
		uint32_t RunningBit() const { return m_unit ? 0x100u : 0x1u; }

		// Takes the current registers, data and micro memory as the start.
		void CaptureStart()
		{
			VuRegisters& vu = Regs();
			// Copies the arrays whole, so m_vf and m_vi must keep the element types and counts of
			// the register file.
			std::memcpy(m_vf, vu.VF, sizeof(m_vf));
			std::memcpy(m_vi, vu.VI, sizeof(m_vi));
			m_acc = vu.ACC;
			// Micro memory is captured as well, so each engine gets the program as it was at the
			// capture, whatever an earlier run or test wrote there.
			m_micro.assign(vu.microMemory, vu.microMemory + MicroSize());
			m_data.assign(vu.dataMemory, vu.dataMemory + MicroSize());
			// VU0 can store into VU1's registers through its data addresses, so they are part of
			// its start. A VU1 run has no such window.
			if (m_unit == 0)
				m_window.assign(WindowStart(), WindowStart() + WindowBytes);
		}

		// How many times each run starts the program at `start`: again as it
		// ends, from the state it left, as VIF1 does for one MSCAL after another.
		void SetStarts(int starts) { m_starts = starts; }

		// Runs one engine from the start: up to `rounds` calls of Execute(budget)
		// while the unit runs, for each start. True when it stopped by itself.
		bool RunOn(BaseVuCpuProvider& provider, uint32_t start, uint32_t budget, int rounds, VuSnapshot& out)
		{
			// Undoes what the previous engine left behind. Without it the second engine would
			// start from the first one's results and the comparison would mean nothing.
			Restore();
			VuRegisters& vu = Regs();
			// Comes after Restore because that writes micro memory directly, without going through
			// the provider; the range covers the whole memory since the program may lie anywhere
			// in it.
			provider.Clear(0, MicroSize());
			// The first start happens in any case; a later one only if the unit has stopped. With
			// three starts and a first run that uses up its budget, the second and third are left
			// out.
			for (int s = 0; s < m_starts && (s == 0 || !(VU0.VI[REG_VPU_STAT].UL & RunningBit())); ++s)
			{
				// Only TPC goes back for a repeated start; registers and memory carry over from
				// the run before.
				vu.VI[REG_TPC].UL = start;
				// Or-ed in, so the other bits of VPU_STAT, the other unit's among them, stay as
				// they were.
				VU0.VI[REG_VPU_STAT].UL |= RunningBit();
				// Each call gets the full budget, so a program has at most rounds times budget
				// cycles per start: 3 rounds of 1000 give about 3000, more if a recompiled block
				// runs past the limit. With 0 rounds nothing runs and the result is false.
				for (int i = 0; i < rounds && (VU0.VI[REG_VPU_STAT].UL & RunningBit()); ++i)
					provider.Execute(budget);
			}
			std::memcpy(out.vf, vu.VF, sizeof(out.vf));
			// The integer registers are 16 bits wide, so only their low half is kept, and whatever
			// an engine leaves in the upper half of the slot is no difference. From 16 on the
			// slots hold 32-bit values such as Q and R.
			for (int i = 0; i < 32; ++i)
				out.vi[i] = i < 16 ? vu.VI[i].US[0] : vu.VI[i].UL;
			out.acc = vu.ACC;
			// Read before the bit is cleared below, since both the snapshot and the return value
			// depend on it.
			out.running = VU0.VI[REG_VPU_STAT].UL & RunningBit();
			out.data.assign(vu.dataMemory, vu.dataMemory + MicroSize());
			if (m_unit == 0)
				out.window.assign(WindowStart(), WindowStart() + WindowBytes);
			// A run cut off by its budget leaves the bit set. For VU1 it lies in VU0's registers,
			// which Restore does not touch, so it is taken down here to keep the unit from seeming
			// to run after the comparison.
			VU0.VI[REG_VPU_STAT].UL &= ~RunningBit();
			return out.running == 0;
		}

		// The differences not explained by a documented divergence.
		std::vector<std::string> Compare(const VuSnapshot& reference, const VuSnapshot& rec, bool stoppedByBudget) const
		{
			// Starts with every bit compared, and the rows take bits away. The masks 0x30C, 0xC0
			// and 0xC00 join to 0xFCC, so of the low twelve status bits those in 0x033 are still
			// compared.
			uint32_t statusMask = 0xFFFFFFFF;
			bool compareTpc = true;
			for (const VuDivergence& d : VuDocumentedDivergences())
			{
				// After a run that ended by itself, budget rows are passed over, so TPC is then
				// compared like any other value.
				if (d.budgetOnly && !stoppedByBudget)
					continue;
				if (d.field == VuCompared_StatusBits)
					statusMask &= ~d.mask;
				if (d.field == VuCompared_Tpc)
					compareTpc = false;
			}
			std::vector<std::string> diffs;
			// Both values are taken as raw integers and printed in hex, while register and byte
			// numbers inside the label are decimal.
			auto differ = [&](const std::string& what, uint32_t a, uint32_t b) {
				if (a != b)
				{
					std::ostringstream s;
					s << what << ": interpreter " << std::hex << a << ", recompiler " << b;
					diffs.push_back(s.str());
				}
			};
			// Compared bit for bit, so +0 against -0 and two NaNs with different payloads count as
			// differences. A float comparison would miss the first and always report the second.
			for (int r = 0; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					differ("VF" + std::to_string(r) + "." + "xyzw"[lane], reference.vf[r].UL[lane], rec.vf[r].UL[lane]);
			for (int lane = 0; lane < 4; ++lane)
				differ(std::string("ACC.") + "xyzw"[lane], reference.acc.UL[lane], rec.acc.UL[lane]);
			// Stops at 16 because the slots above are compared by name below, where the status
			// flag needs its mask and TPC its condition.
			for (int r = 0; r < 16; ++r)
				differ("VI" + std::to_string(r), reference.vi[r], rec.vi[r]);
			// The mask goes on both sides; on one side alone, a documented bit set in the other
			// would still show up.
			differ("status", reference.vi[REG_STATUS_FLAG] & statusMask, rec.vi[REG_STATUS_FLAG] & statusMask);
			// Compared in full, because the table's MAC rows describe paths and mask nothing here.
			// Programs have to steer clear of those cases themselves.
			differ("MAC", reference.vi[REG_MAC_FLAG], rec.vi[REG_MAC_FLAG]);
			differ("clip", reference.vi[REG_CLIP_FLAG], rec.vi[REG_CLIP_FLAG]);
			differ("R", reference.vi[REG_R], rec.vi[REG_R]);
			differ("Q", reference.vi[REG_Q], rec.vi[REG_Q]);
			differ("P", reference.vi[REG_P], rec.vi[REG_P]);
			if (compareTpc)
				differ("TPC", reference.vi[REG_TPC], rec.vi[REG_TPC]);
			differ("running", reference.running, rec.running);
			// Reports the first differing byte only, as one wrong store address can shift
			// thousands of them. Both snapshots must come from the same unit, since rec.data is
			// indexed by the reference's size.
			for (size_t i = 0; i < reference.data.size(); ++i)
				if (reference.data[i] != rec.data[i])
				{
					differ("data byte " + std::to_string(i), reference.data[i], rec.data[i]);
					break;
				}
			// Bounded by both sizes, so two VU1 snapshots with empty windows pass through without
			// a step.
			for (size_t i = 0; i < reference.window.size() && i < rec.window.size(); ++i)
				if (reference.window[i] != rec.window[i])
				{
					// The byte number leads back to a register: 16 bytes each, VF first. Byte 40
					// is quadword 2 at offset 8, so VF2.z; from 512 on come the VI slots.
					differ("VU1 register window byte " + std::to_string(i), reference.window[i], rec.window[i]);
					break;
				}
			return diffs;
		}

		// The interpreter once and the recompiler under every mode of
		// VuRecompilerModes, from the captured start; the differences not
		// documented, each led by its mode.
		std::vector<std::string> CompareUnderEveryMode(
			BaseVuCpuProvider& interp, BaseVuCpuProvider& rec, uint32_t start, uint32_t budget, int rounds)
		{
			// Needs a captured start, and leaves the global registers as the last mode's run made
			// them.
			VuSnapshot reference;
			// Runs before the mode scope exists, so the interpreter works under the caller's
			// settings and its one result is the reference for every mode.
			const bool interpStopped = RunOn(interp, start, budget, rounds, reference);
			std::vector<std::string> diffs;
			// Declared outside the loop so that one scope spans all the modes and ends only as the
			// method returns.
			VuRecompilerModeScope scope;
			for (const VuRecompilerMode& mode : VuRecompilerModes())
			{
				// Must come before Reset: in the other order, code could be built under the
				// previous mode and the result be credited to the wrong one.
				scope.Apply(mode);
				rec.Reset(); // code keeps the choices it was compiled with
				VuSnapshot result;
				const bool recStopped = RunOn(rec, start, budget, rounds, result);
				const std::string lead = std::string(mode.name) + ": ";
				// Told apart from the value differences because a program that ends in one engine
				// only usually makes the many lines after it follow from that.
				if (interpStopped != recStopped)
					diffs.push_back(lead + (interpStopped ? "only the interpreter stopped" : "only the recompiler stopped"));
				// Whether the budget stopped the run is decided by the interpreter alone. If it
				// ended and the recompiler did not, TPC is compared as well.
				for (const std::string& d : Compare(reference, result, !interpStopped))
					diffs.push_back(lead + d);
			}
			// Empty means that the engines agreed in every mode, apart from what the table masks.
			return diffs;
		}

	private:
		// Puts back the captured start in full, including the state of the pipelines that the
		// registers do not show, so that nothing of an earlier run can reach the next.
		void Restore()
		{
			VuRegisters& vu = Regs();
			// Goes first, so that the captured values written after it stand, whatever it resets.
			VuTest::ClearExecutionState(vu);
			std::memcpy(vu.VF, m_vf, sizeof(m_vf));
			std::memcpy(vu.VI, m_vi, sizeof(m_vi));
			vu.ACC = m_acc;
			// With no divide in flight the pending Q is the visible one. A leftover from the
			// previous engine could otherwise turn up in Q later in this run; the same holds for
			// P.
			vu.pendingQ.UL = vu.VI[REG_Q].UL;
			vu.pendingP.UL = vu.VI[REG_P].UL;
			// No instruction in flight: the flags as the registers show them.
			vu.statusAccum = vu.VI[REG_STATUS_FLAG].UL & 0xFFF;
			// The masks keep the width of each flag: 12 bits of status, 16 of MAC and 24 of clip,
			// the last being four judgments of 6 bits.
			vu.macAccum = vu.VI[REG_MAC_FLAG].UL & 0xFFFF;
			vu.clipAccum = vu.VI[REG_CLIP_FLAG].UL & 0xFFFFFF;
			// The sizes come from the vectors, so before the first CaptureStart nothing would be
			// copied and the old memory would stay.
			std::memcpy(vu.microMemory, m_micro.data(), m_micro.size());
			std::memcpy(vu.dataMemory, m_data.data(), m_data.size());
			// The previous engine may have stored into VU1's registers through the window; left
			// alone, its stores would be read by the next one.
			if (m_unit == 0)
				std::memcpy(WindowStart(), m_window.data(), m_window.size());
		}

		// 1024 bytes: 32 VF registers and 32 VI slots at 16 bytes each.
		static constexpr size_t WindowBytes = 64 * 16;
		// Relies on VuRegisters beginning with VF and then VI without a gap. A member placed
		// before or between them would shift the window and make the capture copy the wrong bytes.
		static uint8_t* WindowStart() { return reinterpret_cast<uint8_t*>(&VU1); }

		// 0 or 1, fixed by the constructor; it decides the memory size, the running bit and
		// whether there is a window.
		unsigned m_unit;
		// Stays at what SetStarts last gave, for every later run of both engines, so a test that
		// changes it and goes on must set it back.
		int m_starts = 1;
		// Not initialised until CaptureStart fills it, so a run before that would load
		// indeterminate register values.
		VuReg128 m_vf[32];
		VuRegisterSlot m_vi[32];
		VuReg128 m_acc;
		// Empty until CaptureStart; m_window stays empty for VU1.
		std::vector<uint8_t> m_micro, m_data, m_window;
	};
} // namespace KvTest
