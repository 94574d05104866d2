#pragma once

// The host file device: IOP paths "host:", "host0:", "host12:" ... name files
// below the folder of the booted ELF (the host root). The I/O manager's open,
// close, read, write and lseek of such files are served here with the I/O
// manager's result codes; descriptors are 256-511.
//
// Every host path, absolute or relative, is resolved (".." and symbolic
// links included) and refused when it lies outside the host root. Host paths
// are served only before the booted program reaches its entry point or with
// the "HostFs" setting on; writing, creating and truncating need "HostFs".

#include <cstdint>
#include <string>

// Result codes of the served calls (negative values in r2).
enum IopHostResult : int32_t
{
	IopHost_NoSuchFile = -2,
	IopHost_Error = -5,
	IopHost_OutOfMemory = -12,
	IopHost_AccessDenied = -13,
	IopHost_IsDirectory = -21,
	IopHost_TooManyFiles = -24,
};

constexpr int32_t IopHostFirstDescriptor = 256;
constexpr unsigned IopHostSlotCount = 256;

// Sets the host root from the path of the ELF being booted.
void iopHleSetElfPath(const char* elfPath);
// The host root: a folder ending in "/", or empty before the first boot.
const std::string& iopHostRoot();

// Closes every open host file and frees all slots (IOP reset).
void iopHostReset();
// The number of open host files.
unsigned iopHostOpenCount();

// The served calls of "ioman" exports 4-8; each returns non-zero when it
// served the call (r2 holds the result and pc the return address).
int iopHostOpen();
int iopHostClose();
int iopHostRead();
int iopHostWrite();
int iopHostLseek();
