#pragma once

// The debugger's only way into an emulated CPU: memory, register
// categories, registers, pc, one-line disassembly, address validity and the
// cycle count, behind one interface with two instances, `eeDebug` (the
// R5900) and `iopDebug` (the R3000A). The shared operations (alive, paused,
// pause and resume) concern the one core thread that runs both CPUs.
//
// Reads and writes never change the machine: an address the interface
// calls invalid is never touched, nor is an EE address whose virtual page
// is unmapped, so a debugger read never raises a guest TLB miss. Invalid
// reads answer 0xFFFFFFFF (Read64 all ones, Read128 0xFFFFFFFF in word 0).

#include "debugger/Expression.h"
#include "ee/R5900.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

// A register value: four 32-bit words, word 0 lowest (UL[0..3]). Narrower
// registers fill word 0 and leave the others zero.
using u128 = EeReg128;

// Register categories; the IOP has only the first.
enum RegisterCategory : uint32_t
{
	EECAT_GPR = 0,
	EECAT_CP0 = 1,
	EECAT_CP1 = 2,
	EECAT_CP2F = 3,
	EECAT_CP2I = 4,
	EECAT_COUNT = 5,
};

enum RegisterType : uint32_t
{
	REGTYPE_NORMAL = 0,
	REGTYPE_FLOAT = 1,
};

// The general-register names "r0", "at", ... "ra" of category 0 (both CPUs).
extern const char* const R3000GprNames[32];

class DebugInterface
{
public:
	virtual uint32_t Read8(uint32_t address) = 0;
	virtual uint32_t Read16(uint32_t address) = 0;
	virtual uint32_t Read32(uint32_t address) = 0;
	virtual uint64_t Read64(uint32_t address) = 0;
	virtual u128 Read128(uint32_t address) = 0;
	virtual void Write8(uint32_t address, uint8_t value) = 0;

	virtual int GetRegisterCategoryCount() = 0;
	virtual const char* GetRegisterCategoryName(uint32_t category) = 0;
	// In bits; 0 for a category the CPU does not have.
	virtual int GetRegisterSize(uint32_t category) = 0;
	virtual int GetRegisterCount(uint32_t category) = 0;
	virtual RegisterType GetRegisterType(uint32_t category) = 0;
	// "Invalid" for an unknown category or a number at or above the count.
	virtual const char* GetRegisterName(uint32_t category, uint32_t number) = 0;
	virtual u128 GetRegister(uint32_t category, uint32_t number) = 0;
	virtual wxString GetRegisterString(uint32_t category, uint32_t number) = 0;
	virtual u128 GetHi() = 0;
	virtual u128 GetLo() = 0;
	virtual uint32_t GetPc() = 0;
	virtual void SetPc(uint32_t value) = 0;
	virtual void SetRegister(uint32_t category, uint32_t number, u128 value) = 0;

	// The instruction word at the address (0xFFFFFFFF when unreadable) as
	// the R5900 disassembler writes it; the IOP's words too.
	virtual std::string Disassemble(uint32_t address);
	virtual bool IsValidAddress(uint32_t address) = 0;
	virtual uint32_t GetCycles() = 0;

	// The core thread runs (or is about to), and a frame has been counted.
	bool IsAlive();
	// True unless the core thread is running, suspending or pausing.
	bool IsCpuPaused();
	// Pauses a running core thread and waits until it has stopped.
	void PauseCpu();
	// Resumes a paused (or not yet started) core thread.
	void ResumeCpu();

	// Debugger expressions over this CPU's registers and memory.
	bool CompileExpression(const char* text, PostfixExpression& postfix);
	bool EvaluateExpression(const PostfixExpression& postfix, uint64_t& result);
};

// The operations each CPU implements.
#define KV_DEBUG_INTERFACE_OVERRIDES \
	uint32_t Read8(uint32_t address) override; \
	uint32_t Read16(uint32_t address) override; \
	uint32_t Read32(uint32_t address) override; \
	uint64_t Read64(uint32_t address) override; \
	u128 Read128(uint32_t address) override; \
	void Write8(uint32_t address, uint8_t value) override; \
	int GetRegisterCategoryCount() override; \
	const char* GetRegisterCategoryName(uint32_t category) override; \
	int GetRegisterSize(uint32_t category) override; \
	int GetRegisterCount(uint32_t category) override; \
	RegisterType GetRegisterType(uint32_t category) override; \
	const char* GetRegisterName(uint32_t category, uint32_t number) override; \
	u128 GetRegister(uint32_t category, uint32_t number) override; \
	wxString GetRegisterString(uint32_t category, uint32_t number) override; \
	u128 GetHi() override; \
	u128 GetLo() override; \
	uint32_t GetPc() override; \
	void SetPc(uint32_t value) override; \
	void SetRegister(uint32_t category, uint32_t number, u128 value) override; \
	bool IsValidAddress(uint32_t address) override; \
	uint32_t GetCycles() override;

class EeDebugInterface : public DebugInterface
{
public:
	KV_DEBUG_INTERFACE_OVERRIDES

	// Valid, and its virtual page mapped: what reads and writes touch.
	bool IsAccessible(uint32_t address);
};

class IopDebugInterface : public DebugInterface
{
public:
	KV_DEBUG_INTERFACE_OVERRIDES
};

extern EeDebugInterface eeDebug;
extern IopDebugInterface iopDebug;

#undef KV_DEBUG_INTERFACE_OVERRIDES
