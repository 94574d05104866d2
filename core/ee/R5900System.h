#pragma once

// Savestate section of the Deci2 state that the system-call path serves.

class SaveStateBase;

// Section "deci2": deci2Address, deci2Handler, deci2Buffer, raw, in that order.
void deci2Freeze(SaveStateBase& state);

// Longest text the Deci2 print system call reads from guest memory.
constexpr unsigned SyscallPrintMaxBytes = 4096;
