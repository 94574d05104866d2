#pragma once

// The EE's unconditional jumps. J and JAL leave for a constant address, JR
// and JALR through the register's value; the link of JAL and JALR becomes a
// known constant; the target of JALR is read before its link is written.

void recJ();
void recJAL();
void recJR();
void recJALR();
