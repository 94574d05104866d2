# A VU1 micro program written through EE memory and started with MSCAL
# through the VIF1 FIFO; the EE reads what it stored in VU1 data memory.
#   pair 0: ADD vf2, vf0, vf0              | NOP
#   pair 1: NOP (E bit)                    | SQ vf2, 0(vi0): waits for the ADD
#   pair 2: NOP                            | NOP (the slot after E)
	.include "guest.inc"

	.equ VU1_MICRO, 0xB1008000
	.equ VU1_DATA, 0xB100C000
	.equ VIF1_FIFO, 0xB0005000

	.text
	.globl main
main:
	prologue
	li $s2, VU1_MICRO
	li $t1, 0x8000033C
	sw $t1, 0x00($s2)
	li $t1, 0x01E000A8
	sw $t1, 0x04($s2)
	li $t1, 0x03E01000
	sw $t1, 0x08($s2)
	li $t1, 0x400002FF
	sw $t1, 0x0C($s2)
	li $t1, 0x8000033C
	sw $t1, 0x10($s2)
	li $t1, 0x000002FF
	sw $t1, 0x14($s2)

	li $t1, 0x14000000              # MSCAL 0, then three NOPs
	li $t2, VIF1_FIFO
	sw $t1, 0($t2)
	sw $zero, 4($t2)
	sw $zero, 8($t2)
	sw $zero, 12($t2)

	li $t2, 10000
1:	bne $t2, $zero, 1b
	addiu $t2, $t2, -1
	li $t0, VU1_DATA
	lq $s0, 0($t0)
	pcpyud $s0, $s0, $zero
	show VU1_STORED_ZW, $s0
	epilogue
