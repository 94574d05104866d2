# A DMAC interrupt taken through the EE's exception vector: fromIPU started
# with a QWC the channel refuses, which stops the channel and raises DMAC
# interrupt 3 at once; with its mask bit set, DMAE on and INT1 enabled in
# Status, the next event test enters the interrupt exception.
	.include "guest.inc"

	.equ DMAC_CTRL, 0xB000E000
	.equ DMAC_STAT, 0xB000E010
	.equ FROMIPU_CHCR, 0xB000B000
	.equ FROMIPU_QWC, 0xB000B020

	.text
	.globl main
main:
	prologue
	li $t0, 1 << (16 + 3)         # toggle the mask bit of channel 3
	li $t1, DMAC_STAT
	sw $t0, 0($t1)
	li $t0, 1
	li $t1, DMAC_CTRL
	sw $t0, 0($t1)
	li $t0, 0x00410801            # BEV, EIE, IM3 (INT1), IE
	mtc0 $t0, $12
	sync.p

	li $t0, 0x10000
	li $t1, FROMIPU_QWC
	sw $t0, 0($t1)
	li $t0, 0x100
	li $t1, FROMIPU_CHCR
	sw $t0, 0($t1)

	# The interrupt vector turns IE off, so it is entered once.
	li $t2, 100000
	lui $t3, %hi(EXC_COUNT)
1:	lw $t1, %lo(EXC_COUNT)($t3)
	bne $t1, $zero, 2f
	addiu $t2, $t2, -1
	bne $t2, $zero, 1b
	nop
2:	li $t0, 0x00400000            # Status as it was
	mtc0 $t0, $12
	sync.p

	lui $s0, %hi(EXC_COUNT)
	lw $s0, %lo(EXC_COUNT)($s0)
	show EXCEPTIONS, $s0
	lui $s0, %hi(EXC_CAUSE)
	lw $s0, %lo(EXC_CAUSE)($s0)
	srl $s1, $s0, 2
	andi $s1, $s1, 31
	show EXCCODE, $s1
	srl $s1, $s0, 10
	andi $s1, $s1, 3
	show PENDING, $s1
	li $t1, DMAC_STAT
	lw $s1, 0($t1)
	show DMAC_STAT, $s1
	li $t1, FROMIPU_CHCR
	lw $s1, 0($t1)
	show CHCR, $s1

	li $t0, 1 << 3                # write one to clear the status bit
	li $t1, DMAC_STAT
	sw $t0, 0($t1)
	lw $s1, 0($t1)
	show CLEARED, $s1
	epilogue
