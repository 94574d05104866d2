# A GS packet sent by GIF DMA in normal mode: a PACKED tag with one A+D
# write of FINISH. When the channel has stopped, the program prints the
# channel, the DMAC status, GIF_STAT and the GS CSR.
	.include "guest.inc"

	.equ PACKET, 0xA0100000       # uncached view of physical 0x00100000
	.equ DMAC_CTRL, 0xB000E000
	.equ DMAC_STAT, 0xB000E010
	.equ GIF_STAT, 0xB0003020
	.equ GIF_CHCR, 0xB000A000
	.equ GIF_MADR, 0xB000A010
	.equ GIF_QWC, 0xB000A020
	.equ GS_CSR, 0xB2001000

	.text
	.globl main
main:
	prologue
	li $t1, PACKET
	li $t0, 0x8001                # NLOOP 1, EOP
	sw $t0, 0($t1)
	li $t0, 0x10000000            # PACKED, NREG 1
	sw $t0, 4($t1)
	li $t0, 0xE                   # A+D
	sw $t0, 8($t1)
	sw $zero, 12($t1)
	sw $zero, 16($t1)             # FINISH, value 0
	sw $zero, 20($t1)
	li $t0, 0x61
	sw $t0, 24($t1)
	sw $zero, 28($t1)

	li $t0, 1
	li $t1, DMAC_CTRL
	sw $t0, 0($t1)
	li $t0, 0x00100000
	li $t1, GIF_MADR
	sw $t0, 0($t1)
	li $t0, 2
	li $t1, GIF_QWC
	sw $t0, 0($t1)
	li $t0, 0x100                 # normal mode, STR
	li $t1, GIF_CHCR
	sw $t0, 0($t1)

	li $t2, 100000
	li $t3, GIF_CHCR
1:	lw $t1, 0($t3)
	andi $t1, $t1, 0x100
	beq $t1, $zero, 2f
	addiu $t2, $t2, -1
	bne $t2, $zero, 1b
	nop
2:
	li $t1, GIF_CHCR
	lw $s0, 0($t1)
	show CHCR, $s0
	li $t1, GIF_MADR
	lw $s0, 0($t1)
	show MADR, $s0
	li $t1, GIF_QWC
	lw $s0, 0($t1)
	show QWC, $s0
	li $t1, DMAC_STAT
	lw $s0, 0($t1)
	show DMAC_STAT, $s0
	li $t1, GIF_STAT
	lw $s0, 0($t1)
	show GIF_STAT, $s0
	li $t1, GS_CSR
	lw $s0, 0($t1)
	show GS_CSR, $s0
	epilogue
