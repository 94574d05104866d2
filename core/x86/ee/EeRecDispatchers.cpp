// The EE recompiler's stubs: the event stub, the register dispatcher, the
// compile stubs, the interpreter's path for pcs without slots of their own,
// and the frame translated code runs in. They are entered and left through
// the generated-code gate, which keeps the callee-saved registers and turns
// exceptions of called routines into a plain exit.

#include "x86/ee/EeRecRuntime.h"

#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "settings/Config.h"
#include "x86/DispatcherPage.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/ee/EeRecEmit.h"

#include "Utilities/Exceptions.h"
#include "x86emitter/CpuDetect.h"
#include "x86emitter/x86emitter.h"

EeRecStubs eeRecStubs = {};

namespace
{
	GeneratedCodeGate* eeRecGate = nullptr;
	DispatcherPage* eeRecStubPage = nullptr;
	uint32_t eeRecSavedEsp = 0;
	uint32_t eeRecSavedEbp = 0;

	int32_t AddressOf(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	void Align()
	{
		if (HostCpuCaps.Has(CpuFeature_SSSE3))
			return;
		while (reinterpret_cast<uintptr_t>(xWritePtr) & 15)
			xWrite8(0xCC);
	}

	void KV_FASTCALL eeRecStackFrameMismatch(uint32_t, uint32_t) {}

	void EmitFrameCheck()
	{
		if (!EmuConfig.Cpu.Recompiler.StackFrameChecks)
			return;
		xCMP.IndReg(xMem32(AddressOf(&eeRecSavedEbp)), EBP);
		{
			xFwdJump same(1, Cond_E);
			xMovRegImm(ECX, 1);
			xMovRegReg(EDX, EBP);
			EeRecEmit::Call(reinterpret_cast<const void*>(&eeRecStackFrameMismatch));
			xMovRegInd(EBP, xMem32(AddressOf(&eeRecSavedEbp)));
			same.SetTarget(1);
		}
		xCMP.IndReg(xMem32(AddressOf(&eeRecSavedEsp)), ESP);
		{
			xFwdJump same(1, Cond_E);
			xXOR.RegReg(ECX, ECX);
			xMovRegReg(EDX, ESP);
			EeRecEmit::Call(reinterpret_cast<const void*>(&eeRecStackFrameMismatch));
			xMovRegInd(ESP, xMem32(AddressOf(&eeRecSavedEsp)));
			same.SetTarget(1);
		}
	}

	// Routines the stubs call. Exceptions leave through the gate.
	void KV_FASTCALL eeRecEventTest()
	{
		CallGuarded([] { eeEventTestInterp(); });
	}

	void KV_FASTCALL eeRecCompileAt(uint32_t pc)
	{
		CallGuarded([pc] {
			if (!eeRecBlockCompiler)
				throw Exception::RuntimeError().SetDiagnosticMessage(L"The EE recompiler has no block compiler.");
			// Code of many small blocks spends its time here, not in the vsyncs
			// that check for a stop: the check also runs after every
			// EeRecCompilesPerExitCheck compiles (everything is in the register
			// file then, and the pc names the block to compile).
			if (++eeRecCompilesSinceExitCheck >= EeRecCompilesPerExitCheck)
				eeExitIfRequestedRec();
			// Nothing is translated there: the slot may stand for a mirror that is translatable.
			if (!eeRecIsTranslatable(pc))
				eeRecInterpretOne();
			else
				eeRecBlockCompiler(pc);
		});
	}

	// One instruction at a pc without a slot of its own.
	void KV_FASTCALL eeRecInterpretAt()
	{
		CallGuarded([] { eeRecInterpretOne(); });
	}

	uint8_t* EmitDispatch(uint8_t*& misalignedJump)
	{
		uint8_t* const start = xWritePtr;
		EmitFrameCheck();
		xMovRegInd(EAX, xMem32(AddressOf(&cpuRegs.pc)));
		xMovRegReg(EBX, EAX);
		xTestRegImm(EAX, 3);
		misalignedJump = xJccRel32(Cond_NE, 0);
		xSHR.RegImm(EAX, 16);
		xMovRegInd(ECX, xMem32(EAX * 4 + AddressOf(eeRecPageTable)));
		xJMP.Ind(xMem32(ECX + EBX));
		return start;
	}
} // namespace

void eeRecGenerateStubs()
{
	if (eeRecStubPage)
		return;
	eeRecGate = new GeneratedCodeGate;
	eeRecStubPage = new DispatcherPage;
	if (!eeRecStubPage->IsOk())
		throw Exception::OutOfMemory(L"R5900-32 dispatchers");

	uint8_t* const saved = xWritePtr;
	xWritePtr = eeRecStubPage->GetPtr();

	eeRecStubs.eventStub = xWritePtr;
	EeRecEmit::Call(reinterpret_cast<const void*>(&eeRecEventTest));
	uint8_t* misaligned = nullptr;
	eeRecStubs.dispatchReg = EmitDispatch(misaligned);

	Align();
	eeRecStubs.compileStub = xWritePtr;
	EmitFrameCheck();
	xMovRegInd(ECX, xMem32(AddressOf(&cpuRegs.pc)));
	EeRecEmit::Call(reinterpret_cast<const void*>(&eeRecCompileAt));
	EeRecEmit::Jmp(eeRecStubs.dispatchReg);

	Align();
	eeRecStubs.compileInBlockStub = xWritePtr;
	EeRecEmit::Jmp(eeRecStubs.compileStub);

	Align();
	eeRecStubs.interpretStub = xWritePtr;
	xPatch32(misaligned, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(xWritePtr) - reinterpret_cast<uintptr_t>(misaligned + 4)));
	EeRecEmit::Call(reinterpret_cast<const void*>(&eeRecInterpretAt));
	EeRecEmit::Jmp(eeRecStubs.dispatchReg);

	// The frame: 16-byte aligned, its return-address slot holding a marker.
	Align();
	eeRecStubs.enter = xWritePtr;
	xWrite8(0x55); // push ebp
	xMovRegReg(EBP, ESP);
	xAND.RegImm(ESP, -16);
	xSUB.RegImm(ESP, 0x20);
	xMovIndImm(xMem32(ESP + 12), int32_t(0xDEADBEEF));
	xMovIndReg(xMem32(ESP + 8), EBP);
	xLea(EBP, xMem32(ESP + 8));
	xMovIndReg(xMem32(AddressOf(&eeRecSavedEsp)), ESP);
	xMovIndReg(xMem32(AddressOf(&eeRecSavedEbp)), EBP);
	EeRecEmit::Jmp(eeRecStubs.dispatchReg);

	// The gate's exit puts back the stack pointer and registers of the entry.
	Align();
	eeRecStubs.exit = xWritePtr;
	EeRecEmit::Rel32Form(0xE9, eeRecGate->ExitAddress());

	xWritePtr = saved;
	if (!eeRecStubPage->Seal())
		throw Exception::OutOfMemory(L"R5900-32 dispatchers")
			.SetDiagnosticMessage(L"The EE recompiler's dispatcher page could not be made executable.");
}

void eeRecRunGenerated()
{
	eeRecGenerateStubs();
	eeRecGate->Run(eeRecStubs.enter);
}

void eeRecLeaveExecute()
{
	if (GeneratedCodeGate::Current() != eeRecGate || !eeRecGate)
		return;
	reinterpret_cast<void (*)()>(const_cast<uint8_t*>(eeRecStubs.exit))();
	__builtin_unreachable();
}
