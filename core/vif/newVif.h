#pragma once

// The per-VIF unpack unit: the buffer that collects an UNPACK's data when
// they arrive in several blocks, and the unpack entry that writes a complete
// UNPACK into VU data memory.

#include <cstdint>

constexpr uint32_t nVifBufferSize = 4096;
// Element loads read up to 16 bytes from an element's first byte: the
// buffer keeps zeroed bytes after its data.
constexpr uint32_t nVifBufferSlack = 16;

struct nVifUnit
{
	alignas(16) uint8_t buffer[nVifBufferSize + nVifBufferSlack];
	uint32_t bufferBytes; // bytes held in buffer
	uint32_t index;       // 0 or 1

	// Appends up to `bytes` bytes, never past the buffer's size, and keeps
	// the slack after the data zero. Returns the bytes taken.
	uint32_t Append(const void* data, uint32_t bytes);
	// Empties the buffer (contents and count).
	void Clear();
};

extern nVifUnit nVif[2];

// Writes the UNPACK whose data lie at source (sourceBytes of them readable)
// into the VIF's VU data memory, as the VIF's state and registers describe it.
void nVifUnpackDynarec(unsigned vif, const uint8_t* source, uint32_t sourceBytes);

// Empties the VIF's program cache.
void nVifDynarecReset(unsigned vif);
