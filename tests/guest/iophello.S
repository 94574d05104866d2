# The EE side of iophello and iopgte: prints, waits until the IOP side has
# raised its flag in IOP RAM, prints again and returns (the reset code prints END).
	.include "guest.inc"

	.equ IOP_FLAG_FROM_EE, 0xBC010000

	.text
	.globl main
main:
	prologue
	la $a0, start
	jal kv_putline
	nop
	lui $t0, %hi(IOP_FLAG_FROM_EE)
1:	lw $t1, %lo(IOP_FLAG_FROM_EE)($t0)
	beq $t1, $zero, 1b
	nop
	la $a0, seen
	jal kv_putline
	nop
	epilogue

	.section .rodata
start:	.asciz "ee: start"
seen:	.asciz "ee: the iop is up"
