# Entry point of the guest programs built as ELFs (booted from the host by
# a BIOS-shaped ROM): a stack of their own, main, then "END" and a spin, as
# the ROM reset code does.
	.set noreorder
	.text
	.globl _start
_start:
	lui $sp, 0x8010
	la $t9, main
	jalr $t9
	nop
	la $a0, endline
	la $t9, kv_putline
	jalr $t9
	nop
1:	b 1b
	nop

	.section .rodata
endline: .asciz "END"
