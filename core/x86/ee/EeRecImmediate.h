#pragma once

// The EE's register-immediate translations (through recCompileImmOp).

void recADDI();
void recADDIU();
void recDADDI();
void recDADDIU();
void recANDI();
void recORI();
void recXORI();
void recSLTI();
void recSLTIU();
