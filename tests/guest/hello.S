# Prints two lines and the CPU's PRId, then returns (the reset code prints END).
	.include "guest.inc"
	.text
	.globl main
main:
	prologue
	la $a0, hello
	jal kv_putline
	nop
	la $a0, prid
	jal kv_puts
	nop
	mfc0 $a0, $15
	jal kv_puthex
	nop
	jal kv_newline
	nop
	epilogue

	.section .rodata
hello:	.asciz "hello from the guest"
prid:	.asciz "PRId "
