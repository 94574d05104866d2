#pragma once

// The IPU's shared state: its register block inside the EE hardware image,
// the 8-quadword input and output FIFOs, the bit reader every command reads
// the stream through, the decoder record, the resumable command record, the
// resets and the savestate section "IPU". Core thread only, no locks: a
// command that runs out of data records where it stopped and returns.

#include <cstddef>
#include <cstdint>

class SaveStateBase;

// 128 bits as four little-endian words: the unit of FIFO data and DMA.
union alignas(16) Quadword
{
	uint64_t UD[2];
	uint32_t UL[4];
	uint16_t US[8];
	uint8_t UC[16];
};
static_assert(sizeof(Quadword) == 16, "one quadword");

// --------------------------------------------------------------------------------------
//  Registers
// --------------------------------------------------------------------------------------
constexpr uint32_t IpuCmdAddress = 0x10002000;
constexpr uint32_t IpuCtrlAddress = 0x10002010;
constexpr uint32_t IpuBpAddress = 0x10002020;
constexpr uint32_t IpuTopAddress = 0x10002030;

// The four registers, each in its 16-byte slot of the hardware image.
struct IpuRegisters
{
	uint32_t cmdData; // IPU_CMD bits 0-31: result of VDEC and FDEC
	uint32_t cmdHigh; // IPU_CMD bits 32-63; bit 31 of it is BUSY
	uint32_t reserved0[2];
	uint32_t ctrl; // IPU_CTRL
	uint32_t reserved1[3];
	uint32_t bp; // IPU_BP, composed from the bit reader on reads
	uint32_t reserved2[3];
	uint32_t topBstop; // IPU_TOP bits 0-31: next 32 stream bits, first bit in bit 31
	uint32_t topHigh;  // IPU_TOP bits 32-63; bit 31 of it is BUSY
	uint32_t reserved3[2];
};
static_assert(sizeof(IpuRegisters) == 64, "four 16-byte slots");

constexpr uint32_t IpuBusyWord = 1u << 31; // BUSY in the upper words of IPU_CMD and IPU_TOP

// IPU_CTRL fields.
enum IpuCtrlBits : uint32_t
{
	IpuCtrl_IFC = 0xFu << 0,
	IpuCtrl_OFC = 0xFu << 4,
	IpuCtrl_CBP = 0x3Fu << 8,
	IpuCtrl_ECD = 1u << 14,
	IpuCtrl_SCD = 1u << 15,
	IpuCtrl_IDP = 3u << 16,
	IpuCtrl_AS = 1u << 20,
	IpuCtrl_IVF = 1u << 21,
	IpuCtrl_QST = 1u << 22,
	IpuCtrl_MP1 = 1u << 23,
	IpuCtrl_PCT = 7u << 24,
	IpuCtrl_RST = 1u << 30,
	IpuCtrl_BUSY = 1u << 31,
};
constexpr unsigned IpuCtrl_OFC_Shift = 4;
constexpr unsigned IpuCtrl_CBP_Shift = 8;
constexpr unsigned IpuCtrl_IDP_Shift = 16;
constexpr unsigned IpuCtrl_PCT_Shift = 24;

IpuRegisters& ipuRegs();

// What the register page does on access. Reading IPU_CTRL brings IFC and
// CBP up to date; reading IPU_BP composes it from the bit reader. A 32-bit
// IPU_CTRL write takes IDP, AS, IVF, QST, MP1, PCT and RST only; RST resets.
uint32_t ipuCtrlRead();
uint32_t ipuBpRead();
void ipuCtrlWrite32(uint32_t value);

// --------------------------------------------------------------------------------------
//  State records (saved raw, so their layouts are fixed)
// --------------------------------------------------------------------------------------
struct IpuBitReader
{
	Quadword buffered[2]; // stream data held: [0] then [1], each byte MSB first
	uint32_t BP;          // next unread bit inside buffered, 0..127 between operations
	uint32_t IFC;         // quadwords in the input FIFO, 0..8
	uint32_t FP;          // valid quadwords in buffered, 0..2
	uint32_t reserved;
};
static_assert(sizeof(IpuBitReader) == 48, "saved as 48 bytes");

// One 8-quadword ring; positions are word indices 0, 4, ..., 28.
struct IpuFifoRing
{
	Quadword data[8];
	uint32_t readPos;
	uint32_t writePos;
	uint32_t reserved[2];
};
static_assert(sizeof(IpuFifoRing) == 144, "ring layout");
struct IpuInFifo : IpuFifoRing
{};
struct IpuOutFifo : IpuFifoRing
{};

struct IpuFifos
{
	IpuInFifo in;
	IpuOutFifo out;
};
static_assert(sizeof(IpuFifos) == 288, "saved as 288 bytes");
static_assert(offsetof(IpuFifos, out) == 144, "output ring at 144");

struct IpuMacroblock8
{
	uint8_t Y[16][16];
	uint8_t Cb[8][8];
	uint8_t Cr[8][8];
};
struct IpuMacroblock16
{
	int16_t Y[16][16];
	int16_t Cb[8][8];
	int16_t Cr[8][8];
};
struct IpuRgb32Pixel
{
	uint8_t r, g, b, a;
};

struct IpuDecoderState
{
	int16_t block[64]; // coefficients in the IDCT's permuted order; samples after it
	uint8_t nonIntraQuantMatrix[64];
	uint8_t intraQuantMatrix[64];
	IpuMacroblock8 mb8;
	IpuMacroblock16 mb16;
	IpuRgb32Pixel rgb32[16][16];
	uint16_t rgb16[16][16];
	int32_t outputQwc;   // quadwords of the current output block not yet sent
	int32_t outputIndex; // next quadword to send, counted from the start of mb8
	int32_t quantizerScale;
	int32_t codingType; // 1 I, 2 P, 3 B, 4 D
	int16_t dcPredictor[3];
	int16_t reserved0;
	int32_t intraDcPrecision;
	int32_t pictureStructure; // 3 = frame picture
	int32_t framePredFrameDct;
	int32_t unused0;
	int32_t qScaleType;
	int32_t intraVlcFormat;
	int32_t unused1;
	int32_t sgn;
	int32_t dte;
	int32_t ofm;
	int32_t macroblockModes;
	int32_t dcReset;
	int32_t codedBlockPattern;
	int32_t alternateScan; // only its low byte counts
	int32_t mpeg1;
};
static_assert(sizeof(IpuDecoderState) == 3028, "saved as 3028 bytes");
static_assert(offsetof(IpuDecoderState, mb8) == 0x100, "layout");
static_assert(offsetof(IpuDecoderState, mb16) == 0x280, "layout");
static_assert(offsetof(IpuDecoderState, rgb32) == 0x580, "layout");
static_assert(offsetof(IpuDecoderState, rgb16) == 0x980, "layout");
static_assert(offsetof(IpuDecoderState, outputQwc) == 0xB80, "layout");
static_assert(offsetof(IpuDecoderState, dcPredictor) == 0xB90, "layout");
static_assert(offsetof(IpuDecoderState, intraDcPrecision) == 0xB98, "layout");
static_assert(offsetof(IpuDecoderState, qScaleType) == 0xBA8, "layout");
static_assert(offsetof(IpuDecoderState, sgn) == 0xBB4, "layout");
static_assert(offsetof(IpuDecoderState, mpeg1) == 0xBD0, "layout");

// Quadword positions of the output buffers, counted from the start of mb8.
enum IpuOutputBuffer : int32_t
{
	IpuOutput_Mb16 = 24,
	IpuOutput_Rgb32 = 72,
	IpuOutput_Rgb16 = 136,
	IpuOutput_End = 168,
};

struct IpuCommandState
{
	int32_t index;
	int32_t pos[6];   // resume points; [4] and [5] belong to the coefficient decoders
	uint32_t current; // the command word being executed; IpuNoCommand when idle
};
static_assert(sizeof(IpuCommandState) == 32, "saved as 32 bytes");

constexpr uint32_t IpuNoCommand = 0xFFFFFFFF;

struct IpuDctEntry;

alignas(16) extern IpuBitReader ipuBits;
alignas(16) extern IpuFifos ipuFifo;
alignas(16) extern IpuDecoderState ipuDecoder;
alignas(16) extern IpuCommandState ipuCommand;
extern uint32_t ipuCodedBlockPattern; // shown in IPU_CTRL.CBP
extern uint8_t ipuThresholds[2];      // TH0, TH1
extern uint16_t ipuVqClut[16];
extern const IpuDctEntry* ipuCoefficientEntry; // the coefficient code read last; never null

// --------------------------------------------------------------------------------------
//  FIFOs
// --------------------------------------------------------------------------------------
// One quadword out of the input FIFO: 1 taken, 0 empty. Wakes a toIPU DMA
// that sleeps for lack of room once fewer than 3 quadwords remain.
int ipuInFifoRead(Quadword& destination);
// Up to 8 - IFC of the n quadwords in; returns how many were taken.
int ipuInFifoWrite(const void* source, int n);
// Up to 8 - OFC of the n quadwords in, OFC raised; returns how many were taken.
int ipuOutFifoWrite(const void* source, int n);
// n quadwords out (n <= OFC), OFC lowered.
void ipuOutFifoReadBlock(void* destination, int n);
// One quadword out when OFC is not 0, else nothing.
void ipuOutFifoRead(void* destination);

void ipuInFifoClear();
void ipuOutFifoClear();
void ipuFifosClear();
void ipuFifosInit();

// BCLR: input FIFO and bit reader emptied, bit position = command bits 0-6,
// busy state cleared.
void ipuClearInputFifo(uint32_t command);
// Reset through IPU_CTRL.RST.
void ipuSoftReset();
// Full reset (inside the EE hardware reset).
void ipuReset();
// The savestate section "IPU"; a load that holds impossible positions throws
// Exception::SaveStateLoadError and changes nothing.
void ipuFreeze(SaveStateBase& state);

// --------------------------------------------------------------------------------------
//  Bit reader
// --------------------------------------------------------------------------------------
// The next n (1..24) bits, nothing consumed.
uint32_t ipuPeekBits(unsigned n);
void ipuAdvanceBits(unsigned n);
// Peek then advance; does not fill, so fill first.
uint32_t ipuGetBits(unsigned n);
// Bit position to the next multiple of 8.
void ipuAlignBits();
// Loads the held quadwords from the input FIFO; true when n (8, 16, 32, 64)
// bits are available.
bool ipuFillBits(unsigned n);
// Fill, then copy the next 8/32/64 stream bits byte by byte (first stream bit
// = MSB of the first byte). Only the 64-bit form consumes them.
bool ipuGetBits8(uint8_t* destination);
bool ipuGetBits32(uint8_t* destination);
bool ipuGetBits64(uint8_t* destination);

// --------------------------------------------------------------------------------------
//  Output cursor over mb8..rgb16
// --------------------------------------------------------------------------------------
void ipuDecoderSetOutput(IpuOutputBuffer buffer);
int ipuDecoderAdvanceOutput(int n);
// The first quadword still to send.
const uint8_t* ipuDecoderOutputData();

// Runs the current command on when IPU_CTRL.BUSY is set.
void ipuProcessIfBusy();
