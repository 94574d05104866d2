# Entry point of the ELF that osdboot boots: a stack of its own, then main.
	.set noreorder
	.text
	.globl _start
_start:
	lui $sp, 0x8010
	la $t9, main
	jalr $t9
	nop
1:	b 1b
	nop
