# EE hardware registers as a program sees them: write-one-to-clear and
# toggle registers, narrow writes, the SBUS bits, the MCH RDRAM answers.
	.include "guest.inc"

	.equ INTC_STAT, 0xB000F000
	.equ INTC_MASK, 0xB000F010
	.equ DMAC_STAT, 0xB000E010
	.equ SBUS_F240, 0xB000F240
	.equ SBUS_F260, 0xB000F260
	.equ MCH_RICM, 0xB000F430
	.equ MCH_DRD, 0xB000F440
	.equ DMAC_ENABLER, 0xB000F520
	.equ RCNT0_COUNT, 0xB0000000
	.equ RCNT0_MODE, 0xB0000010

	.text
	.globl main
main:
	prologue
	li $t1, INTC_MASK
	li $t0, 0x0005
	sw $t0, 0($t1)
	li $t0, 0x0004
	sh $t0, 0($t1)                # toggles bit 2 back off
	lw $s0, 0($t1)
	show INTC_MASK, $s0

	li $t1, DMAC_STAT
	li $t0, 0xFFFF
	sh $t0, 2($t1)                # toggles every mask bit, clears no status bit
	lw $s0, 0($t1)
	show DMAC_STAT, $s0

	li $t1, SBUS_F240             # bits 1, 8 and 28-31 always read as set
	li $t0, 0x0000FFFF            # only bit 8 takes a write
	sw $t0, 0($t1)
	lw $s0, 0($t1)
	show SBUS_F240, $s0
	li $t1, SBUS_F260
	lw $s0, 0($t1)
	show SBUS_F260, $s0
	li $t1, DMAC_ENABLER
	lw $s0, 0($t1)
	show ENABLER, $s0

	li $t1, MCH_RICM
	li $t0, 0x00210040            # reset the device count
	sw $t0, 0($t1)
	li $t0, 0x00210000
	sw $t0, 0($t1)
	li $t2, MCH_DRD
	lw $s0, 0($t2)
	show DRD1, $s0
	lw $s0, 0($t2)
	show DRD2, $s0
	lw $s0, 0($t2)
	show DRD3, $s0
	li $t0, 0x00230000
	sw $t0, 0($t1)
	lw $s0, 0($t2)
	show DRD23, $s0
	li $t0, 0x00240000
	sw $t0, 0($t1)
	lw $s0, 0($t2)
	show DRD24, $s0

	li $t1, RCNT0_MODE
	li $t0, 0x82                  # counting, bus clock / 256
	sw $t0, 0($t1)
	lw $s0, 0($t1)
	show RCNT0_MODE, $s0
	epilogue
