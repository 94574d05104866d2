#pragma once

// The whole emitter.

#include "x86emitter/Jumps.h"
#include "x86emitter/Mxcsr.h"
#include "x86emitter/SimdForms.h"
#include "x86emitter/xWriter.h"
