#pragma once

// The IPU command processor: the command start done by an IPU_CMD write,
// the resumable dispatch of the running command and the end procedure.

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

// Runs the current command as far as input and output room allow.
void ipuProcessCommand();

// True when the resume points are ones the command's steps can have left.
bool ipuCommandResumeValid(const IpuCommandState& command);
