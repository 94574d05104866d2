#pragma once

// The EE memory map of EeInterpMachine with the EE recompiler's runtime
// reserved once per suite and freshly reset for every test.

#include "support/EeInterpFixture.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecRuntime.h"

class EeRecMachine : public EeInterpMachine
{
protected:
	static void SetUpTestSuite()
	{
		EeInterpMachine::SetUpTestSuite();
		eeRecReserve();
	}

	static void TearDownTestSuite()
	{
		eeRecShutdown();
		EeInterpMachine::TearDownTestSuite();
	}

	void SetUp() override
	{
		EeInterpMachine::SetUp();
		initX86regs();
		initMMXregs();
		initXMMregs();
		eeRecExitRequest = 0;
		eeRecResetNow();
	}
};
