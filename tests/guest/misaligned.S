# A word load from an odd address: a host-side address error ends the run.
	.include "guest.inc"
	.text
	.globl main
main:
	la $a0, text
	jal kv_putline
	nop
	lui $t0, 0x8010
	lw $t1, 2($t0)
	la $a0, after
	jal kv_putline
	nop
1:	b 1b
	nop

	.section .rodata
text:	.asciz "before"
after:	.asciz "after"
