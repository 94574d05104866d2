/*
 * Defines the program-wide limiter mode, which starts out as normal.
 */
#include "gui/app/FrameLimitMode.h"

int FrameLimitMode = FrameLimit_Normal;
