# The IOP side of iophello: prints through its STDOUT port, including its
# PRId and a few results of its own arithmetic, then raises the flag the EE
# side waits for.
	.set noreorder
	.set noat

	.equ IOP_FLAG, 0xA0010000   # IOP RAM, seen by the EE at 0xBC010000

	.text
	.globl iop_main
iop_main:
	move $s0, $ra
	la $a0, hello
	jal kv_iop_putline
	nop

	la $a0, prid
	jal kv_iop_puts
	nop
	mfc0 $a0, $15
	jal kv_iop_puthex
	nop
	jal newline
	nop

	# 0x12345678 x 0x100 through HI:LO, and an unaligned word built with LWL/LWR.
	la $a0, mult
	jal kv_iop_puts
	nop
	li $t0, 0x12345678
	li $t1, 0x100
	multu $t0, $t1
	mfhi $a0
	jal kv_iop_puthex
	nop
	mflo $a0
	jal kv_iop_puthex
	nop
	jal newline
	nop

	la $a0, unaligned
	jal kv_iop_puts
	nop
	la $t0, bytes
	lwl $a0, 4($t0)
	lwr $a0, 1($t0)
	jal kv_iop_puthex
	nop
	jal newline
	nop

	li $t0, IOP_FLAG
	li $t1, 1
	sw $t1, 0($t0)

	la $a0, done
	jal kv_iop_putline
	nop
	move $ra, $s0
	jr $ra
	nop

newline:
	lui $t9, 0xBF80
	li $t8, 10
	jr $ra
	sb $t8, 0x380C($t9)

	.section .rodata
hello:	.asciz "iop: hello from the r3000"
prid:	.asciz "iop: prid "
mult:	.asciz "iop: multu "
unaligned: .asciz "iop: unaligned "
done:	.asciz "iop: done"
	.balign 4
bytes:	.byte 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88
