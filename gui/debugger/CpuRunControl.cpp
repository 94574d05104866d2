#include "gui/debugger/CpuRunControl.h"

#include "debugger/DebugInterface.h"

bool DebugInterfaceRunControl::IsCpuPaused() { return m_cpu.IsCpuPaused(); }
void DebugInterfaceRunControl::PauseCpu() { m_cpu.PauseCpu(); }
void DebugInterfaceRunControl::ResumeCpu() { m_cpu.ResumeCpu(); }
