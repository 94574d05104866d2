#pragma once

// The recompilers' register allocator: guest registers cached in host
// registers while one block is translated. One table per host register file
// (eight x86, MMX and XMM registers), handed out by age; dirty values are
// written back to the guest register files. Also the EE constant-propagation
// state and its write-back. Used only by the thread that recompiles.

#include <cstdint>

#include "ee/R5900.h"
#include "x86emitter/x86emitter.h"

// ---- mode bits ----
const int MODE_READ = 1;
const int MODE_WRITE = 2;
const int MODE_MMX32 = 4;      // MMX: a 32-bit load (MOVD)
const int MODE_XMMLOW64 = 4;   // XMM: load only the low 64 bits
const int MODE_VUXY = 8;       // VF/ACC: only x and y are valid
const int MODE_VUXYZ = 16;     // VF/ACC: x, y and z are valid
const int MODE_8BITREG = 0x80; // x86: a byte-addressable register (EAX-EBX)

// ---- x86 content types ----
enum : int
{
	X86TYPE_TEMP = 0,
	X86TYPE_GPR = 1,     // low word of an EE general register
	X86TYPE_VI = 2,      // VU integer register
	X86TYPE_VUADDR0 = 3, // address values of the VU recompiler (never written back)
	X86TYPE_VUADDR1 = 4,
	X86TYPE_VUVAL22 = 5,    // VI slot 22 of the selected VU
	X86TYPE_VUVAL23 = 6,    // VI slot 23
	X86TYPE_VUSTATE0 = 7,   // the first 16-byte state slot after ACC
	X86TYPE_VUSTATE1 = 8,   // the second
	X86TYPE_PSX = 9,        // IOP general register
	X86TYPE_JUMPWB = 10,    // the jump write-back word
	X86TYPE_SVUXGKICK = 11, // SuperVU: the address of a pending XGKICK (kept nowhere)
	X86TYPE_VU1 = 0x80,     // with the VU types: VU1 instead of VU0
};

// ---- MMX guest register numbers ----
const int MMX_GPR = 0; // 0-31
const int MMX_HI = 32;
const int MMX_LO = 33;
const int MMX_FPUACC = 34;
const int MMX_FPU = 64; // 64-95
const int MMX_TEMP = 127;

// ---- XMM content types ----
enum : int
{
	XMMTYPE_TEMP = 0,
	XMMTYPE_VFREG = 1,
	XMMTYPE_ACC = 2,
	XMMTYPE_FPREG = 3,
	XMMTYPE_FPACC = 4,
	XMMTYPE_GPRREG = 5,
};

struct X86RegInfo
{
	uint8_t inuse;
	uint8_t reg;
	uint8_t mode;
	uint8_t needed;
	uint8_t type;
	uint16_t counter;
};

struct MMXRegInfo
{
	uint8_t inuse;
	uint8_t reg;
	uint8_t mode;
	uint8_t needed;
	uint16_t counter;
};

struct XMMRegInfo
{
	uint8_t inuse;
	uint8_t reg;
	uint8_t type;
	uint8_t mode;
	uint8_t needed;
	uint8_t VU; // 1: the register belongs to VU1
	uint16_t counter;
};

const int RegTableSize = 8;
extern X86RegInfo x86RegTable[RegTableSize];
extern MMXRegInfo mmxRegTable[RegTableSize];
extern XMMRegInfo xmmRegTable[RegTableSize];

// One flag per XMM register: 1 float data, 0 integer data.
extern thread_local uint8_t xXmmHoldsFloat[RegTableSize];
// Set whenever generated code touches an MMX register.
extern bool mmxRegsUsed;

// ---- usage record of one guest instruction ----
const uint8_t EEINST_LIVE0 = 0x01; // the low value is still live
const uint8_t EEINST_LIVE2 = 0x04; // the upper value is still live
const uint8_t EEINST_LASTUSE = 0x08;
const uint8_t EEINST_XMM = 0x20; // wanted in an XMM register
const uint8_t EEINST_USED = 0x40;

const uint8_t EEINSTINFO_COP2 = 0x02;
const uint8_t EEINSTINFO_WANTSXMM = 0x20;

struct RecRegUsage
{
	uint8_t regs[34]; // GPR 0-31, HI, LO
	uint8_t fpuregs[32];
	uint8_t fpuacc;
	uint8_t info;
	uint8_t writeType[3];
	uint8_t writeReg[3];
	uint8_t readType[4];
	uint8_t readReg[4];
	uint8_t further[30];

	// All 0, then 5 (live and used... low and upper) for the 34 GPR/HI/LO
	// flags and 1 for the 33 FPU/accumulator flags.
	void Reset();
	static void AddXmmGpr(RecRegUsage& record, int gpr, bool isWrite);
};
static_assert(sizeof(RecRegUsage) == 112, "usage record layout");

// The record of the instruction being translated; the spill choices read it.
extern RecRegUsage* recCurrentRegUsage;

// ---- EE constant propagation ----
extern uint32_t eeConstKnownMask;              // bit n: register n's value is known
extern uint32_t eeConstWrittenMask;            // bit n: that value is already in the register file
alignas(16) extern EeReg128 eeConstValues[32]; // only the low 64 bits are used

// ---- x86 registers ----
void initX86regs();
int getFreeX86reg(int mode);
int allocX86reg(int x86reg, int type, int reg, int mode);
int checkX86reg(int type, int reg, int mode);
void addNeededX86reg(int type, int reg);
void clearNeededX86regs();
void deleteX86reg(int type, int reg, int flush);
void freeX86reg(int x86reg);
void freeX86regs();
// Every dirty host register written back; the mappings stay, clean.
void flushX86regs();

// ---- MMX registers ----
void initMMXregs();
int getFreeMMXreg();
bool hasFreeMMXreg();
int allocMMXreg(int reg, int mode);
int checkMMXreg(int reg, int mode);
void addNeededMMXreg(int reg);
void clearNeededMMXregs();
void deleteMMXreg(int reg, int flush);
void freeMMXreg(int mmxreg);
void freeMMXregs();
void flushMMXregs();
int countDirtyMMXregs();
void storeMMXregLo(int mmxreg, int gpr);

// ---- XMM registers ----
void initXMMregs();
int getFreeXMMreg();
bool hasFreeXMMreg();
int allocTempXMMreg(bool isFloat, int xmmreg);
int allocVFtoXMMreg(int xmmreg, int vfreg, int mode, int vu = 0);
int allocACCtoXMMreg(int xmmreg, int mode, int vu = 0);
int allocFPtoXMMreg(int xmmreg, int fpreg, int mode);
int allocFPACCtoXMMreg(int mode);
int allocGPRtoXMMreg(int gpr, int mode);
int checkXMMreg(int type, int reg, int mode);
void addNeededVFtoXMMreg(int vfreg);
void addNeededACCtoXMMreg();
void addNeededGPRtoXMMreg(int gpr);
void addNeededFPtoXMMreg(int fpreg);
void addNeededFPACCtoXMMreg();
void clearNeededXMMregs();
void deleteVFtoXMMreg(int vfreg, int flush);
void deleteGPRtoXMMreg(int gpr, int flush);
void deleteXMMforFP(int fpreg, int flush);
void freeXMMreg(int xmmreg);
void freeXMMregs();
void flushXMMregs();
int countDirtyXMMregs();
void signExtendXMMtoMem(const xMem& lowWord, int xmmreg);
int allocCheckGPRXmm(int gpr, int mode);
int allocCheckFPUXmm(int fpreg);

// ---- constants and helpers ----
void flushConstReg(int gpr);
void flushConstRegs();
// op 0 AND, 1 OR, 2 XOR, 3 OR (NOR, completed by the caller); ECX or EAX.
void logicalOpIndReg(const xMem& mem, int op);
void logicalOpRegInd(const xMem& mem, int op);
void logicalOpIndImm(const xMem& mem, int32_t imm, int op);
void logicalOpRegImm(int32_t imm, int op);
void storeSignFlagToMem(const xMem& mem);
int nextRegUse(const RecRegUsage* record, int count, int type, int reg);
// The guest location of an x86 content type, or 0 for the types kept nowhere.
uintptr_t x86regGuestAddr(int type, int reg);
inline bool isMmxGprReg(int reg) { return reg < 34; }
inline bool isMmxFpuReg(int reg) { return (reg >= 64 && reg < 128) || reg == MMX_FPUACC; }
inline bool isViType(int type) { return type == X86TYPE_VI || type == (X86TYPE_VI | X86TYPE_VU1); }
void setMmxUsed();

// The 32-bit word the recompilers' indirect-jump code spills a jump target to.
extern uint32_t recJumpWritebackWord;
