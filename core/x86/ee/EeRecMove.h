#pragma once

// The EE's move translations: LUI, MOVZ and MOVN, and the moves between
// general registers and HI/LO of both pipelines.

void recLUI();
void recMOVZ();
void recMOVN();
void recMFHI();
void recMFLO();
void recMTHI();
void recMTLO();
void recMFHI1();
void recMFLO1();
void recMTHI1();
void recMTLO1();

// src / dst: REC_GPR_HI or REC_GPR_LO. The pipeline-0 forms move bytes 0-7
// of HI or LO, the pipeline-1 forms bytes 8-15.
void recEmitMoveFromHiLo(int src);
void recEmitMoveToHiLo(int dst);
void recEmitMoveFromHiLo1(int src);
void recEmitMoveToHiLo1(int dst);
