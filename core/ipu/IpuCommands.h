#pragma once

// The IPU command processor: the command start done by an IPU_CMD write,
// the resumable dispatch of the running command, the end procedure and the
// small commands VDEC, FDEC, SETIQ and SETVQ.

#include <atomic>
#include <cstdint>

struct IpuCommandState;

enum IpuCommandCode : uint32_t
{
	IpuCmd_BCLR = 0,
	IpuCmd_IDEC = 1,
	IpuCmd_BDEC = 2,
	IpuCmd_VDEC = 3,
	IpuCmd_FDEC = 4,
	IpuCmd_SETIQ = 5,
	IpuCmd_SETVQ = 6,
	IpuCmd_CSC = 7,
	IpuCmd_PACK = 8,
	IpuCmd_SETTH = 9,
};

// What a write of IPU_CMD does: sets the command up (BCLR and SETTH
// complete at once) and runs it as far as it can.
void ipuCommandStart(uint32_t command);

// Runs the current command as far as input and output room allow.
void ipuProcessCommand();

// The unit goes idle and raises the IPU interrupt.
void ipuEndCommand();
// IPU_TOP = the next 32 stream bits, busy words cleared; false when they are
// not there yet.
bool ipuLoadTop();
// The tail of IDEC and BDEC: start-code check in phase `checkPhase`, then
// IPU_TOP in the phase after it. True when both are done.
bool ipuFinishDecode(int checkPhase);

bool ipuRunVdec();
bool ipuRunFdec();
bool ipuRunSetiq(uint32_t command);
bool ipuRunSetvq();

// True when the resume points are ones the command's steps can have left.
bool ipuCommandResumeValid(const IpuCommandState& command);

// Software-FMV game fix: raised by VDEC, consumed at vsync by the GUI thread.
extern int32_t ipuVdecCount;
extern std::atomic<uint8_t> ipuFmvStartRequest;
extern std::atomic<uint8_t> ipuFmvActive;
extern std::atomic<uint32_t> ipuLastVdecCycle;
