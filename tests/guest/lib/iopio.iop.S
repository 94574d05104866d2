# IOP console helpers for the IOP side of guest programs (R3000, o32
# convention, may clobber t0-t9, a0-a3, v0-v1): text goes out byte by byte
# through the IOP's STDOUT port.
#   kv_iop_puts(a0 = text)      text without its line end
#   kv_iop_putline(a0 = text)   text, then a line end
#   kv_iop_puthex(a0 = value)   8 hex digits
	.set noreorder
	.set noat

	.equ IOP_STDOUT, 0xBF80380C

	.text
	.globl kv_iop_puts
kv_iop_puts:
	lui $t9, %hi(IOP_STDOUT)
1:	lbu $t8, 0($a0)
	nop                      # load delay
	beq $t8, $zero, 2f
	addiu $a0, $a0, 1
	b 1b
	sb $t8, %lo(IOP_STDOUT)($t9)
2:	jr $ra
	nop

	.globl kv_iop_putline
kv_iop_putline:
	move $t7, $ra
	jal kv_iop_puts
	nop
	move $ra, $t7
	lui $t9, %hi(IOP_STDOUT)
	li $t8, 10
	jr $ra
	sb $t8, %lo(IOP_STDOUT)($t9)

	.globl kv_iop_puthex
kv_iop_puthex:
	lui $t9, %hi(IOP_STDOUT)
	li $t6, 28
1:	srlv $t8, $a0, $t6
	andi $t8, $t8, 15
	sltiu $t5, $t8, 10
	bne $t5, $zero, 2f
	addiu $t8, $t8, 48
	addiu $t8, $t8, 39       # 'a' - '0' - 10
2:	sb $t8, %lo(IOP_STDOUT)($t9)
	bne $t6, $zero, 1b
	addiu $t6, $t6, -4
	jr $ra
	nop
