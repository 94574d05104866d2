#pragma once

// The whole emitter.

#include "x86emitter/Jumps.h"
#include "x86emitter/xWriter.h"
