# The IOP's work of osdbootmcd once the boot is done: one poll of the memory
# card in port 1 through SIO2 (a reset, then 0x81 0x28 and three bytes), as a
# BIOS's card manager polls its cards, then a pause. A card the emulator
# ejects for a moment shows at the next poll.
	.set noreorder
	.set noat

	.equ SIO2_SEND3, 0xBF808200
	.equ SIO2_DATAIN, 0xBF808260
	.equ SIO2_CTRL, 0xBF808268
	.equ PAUSE_LOOPS, 100000

	.text
	.globl osd_iop_idle
osd_iop_idle:
	li $t0, SIO2_CTRL
	sw $zero, 0($t0)             # a new exchange
	li $t0, SIO2_SEND3
	li $t1, 0 | (5 << 8) | (5 << 18)   # port 0, five bytes each way
	sw $t1, 0($t0)
	sw $zero, 4($t0)
	li $t0, SIO2_DATAIN
	la $t2, poll
	li $t3, 5
1:	lbu $t1, 0($t2)
	sb $t1, 0($t0)
	addiu $t3, $t3, -1
	bne $t3, $zero, 1b
	addiu $t2, $t2, 1

	li $t3, PAUSE_LOOPS
2:	addiu $t3, $t3, -1
	bne $t3, $zero, 2b
	nop
	jr $ra
	nop

	.section .rodata
poll:	.byte 0x81, 0x28, 0, 0, 0
