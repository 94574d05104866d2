#pragma once

// The frame limiter's mode, switched by the limiter commands: 0 normal,
// 1 turbo, 2 slow motion.

enum FrameLimitModeType
{
	FrameLimit_Normal = 0,
	FrameLimit_Turbo = 1,
	FrameLimit_Slomo = 2,
};

extern int FrameLimitMode;
