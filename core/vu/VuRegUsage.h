#pragma once

// What a VU instruction reads and writes, and which pipeline it occupies:
// the answers on which the interpreter's stalls and pipeline entries rest.
// The analysis reads only the instruction word (the unit's `code`); the
// usage tables are the twins of the instruction tables, entry for entry.

#include <array>
#include <cstdint>

enum VuPipeKind : uint8_t
{
	VuPipeNone = 0,
	VuPipeFmac = 1,
	VuPipeFdiv = 2,
	VuPipeEfu = 3,
	VuPipeIalu = 4,
	VuPipeBranch = 5,
	VuPipeXgkick = 6,
};

// Bits of viWriteMask / viReadMask above VI[0]-VI[15].
constexpr uint32_t VuUsageStatus = 1u << 16;
constexpr uint32_t VuUsageMacFlag = 1u << 17;
constexpr uint32_t VuUsageClipFlag = 1u << 18;
constexpr uint32_t VuUsageAcc = 1u << 19;
constexpr uint32_t VuUsageR = 1u << 20;
constexpr uint32_t VuUsageI = 1u << 21;
constexpr uint32_t VuUsageQ = 1u << 22;
constexpr uint32_t VuUsageP = 1u << 23;
constexpr uint32_t VuUsageVf00 = 1u << 24; // read mask only: a source field names VF00

struct VuInstructionRegUsage
{
	uint8_t pipeKind;     // VuPipeKind
	uint8_t vfDest;       // 0: none (or VF00)
	uint8_t vfDestFields; // x 8, y 4, z 2, w 1
	uint8_t vfSrc0Fields;
	uint8_t vfSrc1Fields; // 255: no second source
	uint8_t vfSrc0;
	uint8_t vfSrc1;
	uint32_t viWriteMask;
	uint32_t viReadMask;
	uint32_t latency; // Q / P landing time of a divider or EFU instruction
};

// A usage routine fills the fields its rule names and leaves the rest; the
// caller clears the record first.
using VuUsageOp = void (*)(VuInstructionRegUsage&);

extern const std::array<VuUsageOp, 64> VuUpperUsageTable[2];
extern const std::array<std::array<VuUsageOp, 32>, 4> VuUpperExtUsageTable[2]; // tables 60-63
extern const std::array<VuUsageOp, 128> VuLowerUsageTable[2];
extern const std::array<VuUsageOp, 64> VuLowerSpecialUsageTable[2];
extern const std::array<std::array<VuUsageOp, 32>, 4> VuLowerExtUsageTable[2]; // tables 60-63

// Every empty entry: leaves the record untouched.
void vuUnknownUsage(VuInstructionRegUsage& usage);
