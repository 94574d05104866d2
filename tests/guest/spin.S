# Prints one line, then loops for ever: runs out of any cycle budget.
	.include "guest.inc"
	.text
	.globl main
main:
	la $a0, text
	jal kv_putline
	nop
1:	b 1b
	nop

	.section .rodata
text:	.asciz "spinning"
