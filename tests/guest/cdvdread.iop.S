# The IOP side of cdvdread: reads disc sectors 16-18 with N-command 0x06
# (CD read, 2048-byte blocks) by DMA channel 3 into IOP RAM, waits for the
# drive to become ready again and prints the sum of each sector's words.
	.set noreorder
	.set noat

	.equ IOP_FLAG, 0xA0010000
	.equ CDVD, 0xBF402000
	.equ DMA3, 0xBF8010B0
	.equ BUFFER, 0xA0020000
	.equ FIRST, 16
	.equ COUNT, 3

	.macro param value
	li $t1, \value
	sb $t1, 0x05($t0)
	.endm

	.text
	.globl iop_main
iop_main:
	move $s0, $ra

	li $t0, DMA3
	li $t1, BUFFER
	sw $t1, 0($t0)            # MADR
	li $t1, (COUNT << 16) | 512
	sw $t1, 4($t0)            # BCR: 512-word blocks

	li $t0, CDVD
	param FIRST               # P[0-3] sector
	param 0
	param 0
	param 0
	param COUNT               # P[4-7] count
	param 0
	param 0
	param 0
	param 0                   # P[8] retries
	param 0                   # P[9] spindle
	param 0                   # P[10] 2048-byte blocks
	li $t1, 0x06
	sb $t1, 0x04($t0)

	li $t2, 0x4E
1:	lbu $t1, 0x05($t0)        # N-ready: 0 while busy
	nop
	bne $t1, $t2, 1b
	nop

	li $s1, BUFFER
	li $s2, 0                 # sector index
2:	li $t3, 512
	li $s3, 0
3:	lw $t4, 0($s1)
	addiu $t3, $t3, -1
	addu $s3, $s3, $t4
	bne $t3, $zero, 3b
	addiu $s1, $s1, 4
	la $a0, label
	jal kv_iop_puts
	nop
	addiu $a0, $s2, FIRST
	jal kv_iop_puthex
	nop
	la $a0, pad
	jal kv_iop_puts
	nop
	move $a0, $s3
	jal kv_iop_puthex
	nop
	lui $t9, 0xBF80
	li $t8, 10
	sb $t8, 0x380C($t9)
	addiu $s2, $s2, 1
	li $t1, COUNT
	bne $s2, $t1, 2b
	nop

	li $t0, IOP_FLAG
	li $t1, 1
	sw $t1, 0($t0)
	move $ra, $s0
	jr $ra
	nop

	.section .rodata
label:	.asciz "SUM"
pad:	.asciz " 00000000"
