#pragma once

// The CPU-usage figures the GS window's title shows: how busy the EE, GS, VU
// and GUI threads were since the last update, in percent.

#include <memory>

class GSFrameCpuUsage
{
public:
	virtual ~GSFrameCpuUsage() = default;
	// False where the host cannot measure thread times: the title shows no figures.
	virtual bool IsImplemented() const = 0;
	virtual void UpdateStats() = 0;
	virtual int GetEEcpuUsage() const = 0;
	virtual int GetGsCpuUsage() const = 0;
	virtual int GetVUcpuUsage() const = 0;
	virtual int GetGuiCpuUsage() const = 0;
};

// Makes the figures' source for a new GS window. Unset, the window shows zeros.
extern std::unique_ptr<GSFrameCpuUsage> (*MakeGSFrameCpuUsage)();
