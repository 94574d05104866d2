# The IOP side of sifloop: waits for the EE, starts SIF0 (channel 9) on a
# chain at 0x100000, where IOP memory holds only zeros, and raises its flag
# once the CHCR store has returned.
	.set noreorder
	.set noat

	.equ IOP_GO, 0xA0010000
	.equ IOP_RETURNED, 0xA0010004
	.equ D9_CHCR, 0xBF801528
	.equ D9_TADR, 0xBF80152C
	.equ DPCR2, 0xBF801570

	.text
	.globl iop_main
iop_main:
	li $t0, IOP_GO
1:	lw $t1, 0($t0)
	beq $t1, $zero, 1b
	nop
	li $t0, D9_TADR
	li $t1, 0x100000
	sw $t1, 0($t0)
	li $t0, DPCR2
	lw $t1, 0($t0)
	ori $t1, $t1, 0x800            # channel 9 enabled
	sw $t1, 0($t0)
	li $t0, D9_CHCR
	li $t1, 0x01000000             # busy: the channel starts
	sw $t1, 0($t0)
	li $t0, IOP_RETURNED
	li $t1, 1
	sw $t1, 0($t0)
	jr $ra
	nop
