#pragma once

// The register convention of every function that generated code calls:
// first argument in ecx, second in edx, result in eax. Generated sequences
// do not keep the stack 16-byte aligned, so the callee realigns it (GCC
// assumes alignment for its SSE spills).
#define KV_FASTCALL __attribute__((fastcall)) __attribute__((force_align_arg_pointer))
