#pragma once

// The IOP's geometry coprocessor (COP2): fixed-point vertex transforms,
// projection and lighting on the registers cp2d (data) and cp2c (control)
// of iopRegs. Every command routine takes no argument and reads its fields
// (sf, lm, mx, v, cv) from iopRegs.code, like the interpreter's routines.

#include <cstdint>

enum IopGteData : unsigned
{
	IopGte_Rgb = 6,
	IopGte_Otz = 7,
	IopGte_Ir0 = 8,
	IopGte_Sxy0 = 12,
	IopGte_Sxyp = 15,
	IopGte_Sz0 = 16,
	IopGte_Rgb0 = 20,
	IopGte_Mac0 = 24,
	IopGte_Irgb = 28,
	IopGte_Orgb = 29,
	IopGte_Lzcs = 30,
	IopGte_Lzcr = 31,
};

enum IopGteControl : unsigned
{
	IopGte_Rt = 0,
	IopGte_Tr = 5,
	IopGte_Llm = 8,
	IopGte_Bk = 13,
	IopGte_Lcm = 16,
	IopGte_Fc = 21,
	IopGte_Ofx = 24,
	IopGte_Ofy = 25,
	IopGte_H = 26,
	IopGte_Dqa = 27,
	IopGte_Dqb = 28,
	IopGte_Zsf3 = 29,
	IopGte_Zsf4 = 30,
	IopGte_Flag = 31,
};

// Data register n as MFC2 and SWC2 read it (ORGB is packed from IR1-IR3 first).
uint32_t iopGteReadData(unsigned n);
// Data register n written as MTC2 and LWC2 write it (sign and packing rules).
void iopGteWriteData(unsigned n, uint32_t value);

void iopGteRTPS();
void iopGteNCLIP();
void iopGteOP();
void iopGteDPCS();
void iopGteINTPL();
void iopGteMVMVA();
void iopGteNCDS();
void iopGteNCDT();
void iopGteNCS();
void iopGteNCT();
void iopGteNCCS();
void iopGteCC();
void iopGteCDP();
void iopGteSQR();
void iopGteDCPL();
void iopGteDPCT();
void iopGteAVSZ3();
void iopGteAVSZ4();
