#pragma once

// The VIF command processor: the vifcode stream of a DMA block, a DMA tag's
// words or a FIFO write, decoded command by command. A command whose data
// run past the block keeps its progress in the VIF's state and goes on with
// the next block.

#include <array>
#include <cstdint>

// One command step: phase 0 the vifcode, 1 its data; returns the words
// consumed (0: the word stays and the handler runs again next time).
typedef int (*VifCodeHandler)(int phase, const uint32_t* data);

extern const std::array<VifCodeHandler, 128> vif0CodeTable;
extern const std::array<VifCodeHandler, 128> vif1CodeTable;

// Runs the command processor over `words` words and accounts what it
// consumed against the channel's MADR/QWC (isTag: the words of a DMA tag).
// False when the VIF stopped on a stall.
bool vif0TransferBlock(const uint32_t* data, int words, bool isTag);
bool vif1TransferBlock(const uint32_t* data, int words, bool isTag);

// The command loop over blockWords words from the cursor.
void vif0ProcessCommands(const uint32_t*& cursor);
void vif1ProcessCommands(const uint32_t*& cursor);

// Finishes an MSCAL, MSCALF or MSCNT that waited for the VU to end.
// Starts the micro program an MSCAL left queued (if any) and schedules the
// VIF's VU-finish event.
void vifStartQueuedProgram(unsigned vif);
void vifExecQueuedMicro(unsigned vif);

// A FIFO quadword (or the words kept from earlier ones) through the command
// processor; when a command now waits for the VU, the words behind it are
// kept for vifResumeFifoWords.
void vifTransferFifoWords(unsigned vif, const uint32_t* words, uint32_t count);
// Keeps FIFO words that arrive while a command waits for the VU.
void vifKeepFifoWords(unsigned vif, const uint32_t* words, uint32_t count);
// Once the VU has ended the wait: the kept FIFO words, in order.
void vifResumeFifoWords(unsigned vif);
