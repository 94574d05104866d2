# EE code that the recompiler once ran unlike the interpreter, each result
# printed; run alike on both EE engines (eeedgecases_guest_test):
# - bits 64-127 of an MMI result after a write of the register's low half;
# - a constant in $1 across an MMI op that writes HI and LO;
# - a trap in the delay slot of a taken branch (EPC the branch, BD set,
#   the handler reached, EXL clear again after it);
# - instruction fetches from pages that nothing maps (the TLB miss taken).
# The program takes its exceptions at the RAM vectors (BEV clear) through a
# handler of its own: a fetch that faulted returns to the caller, an
# exception in a delay slot resumes past the branch's slot, any other one
# after the faulting instruction.
	.include "guest.inc"

	.equ EXC_BADV, 0x8000010C
	.equ FETCH_AT, 0x80000110       # the address a fetch case jumps to

	.macro fetch label, address
	li $t0, \address
	lui $t1, %hi(FETCH_AT)
	sw $t0, %lo(FETCH_AT)($t1)
	jalr $t0
	nop
	show_exceptions \label, \label\()_CODE
	lui $s0, %hi(EXC_EPC)
	lw $s0, %lo(EXC_EPC)($s0)
	show \label\()_EPC, $s0
	.endm

	.equ EXC_EPC, 0x80000108

	.text
	.globl main
main:
	prologue

	# The RAM vectors (TLB refill and general) jump to the handler.
	la $t0, vector_stub
	li $t1, 0x80000000
	li $t2, 0x80000180
	li $t3, 4
1:	lw $t4, 0($t0)
	sw $t4, 0($t1)
	sw $t4, 0($t2)
	addiu $t0, $t0, 4
	addiu $t1, $t1, 4
	addiu $t2, $t2, 4
	addiu $t3, $t3, -1
	bne $t3, $zero, 1b
	nop
	mfc0 $t0, $12
	lui $t1, 0x0040              # BEV off
	nor $t1, $t1, $zero
	and $t0, $t0, $t1
	mtc0 $t0, $12
	sync.p

	# An MMI result, then writes of the low half: folded, register, link.
	li $t1, 0x11112222
	li $t2, 0x33334444
	pcpyld $t0, $t1, $t2
	por $t0, $t0, $zero
	addiu $t0, $zero, 1
	pcpyud $s0, $t0, $zero
	show UPPER_AFTER_ADDIU, $s0
	pcpyld $t0, $t2, $t1
	addu $t0, $t1, $t2
	pcpyud $s0, $t0, $zero
	show UPPER_AFTER_ADDU, $s0
	pcpyld $t0, $t1, $t2
	sll $t0, $t2, 4
	pcpyud $s0, $t0, $zero
	show UPPER_AFTER_SLL, $s0

	# $1 known (LUI) across PMADDH and PMTLO.
	lui $1, 0x1234
	pmaddh $t0, $t1, $t2
	daddu $s0, $1, $zero
	show AT_AFTER_PMADDH, $s0
	lui $1, 0x4321
	pmtlo $t1
	daddu $s0, $1, $zero
	show AT_AFTER_PMTLO, $s0

	# TEQ in the slot of a taken BEQ: the handler resumes past the slot.
	li $s0, 0
branch_at:
	beq $zero, $zero, 1f
	teq $zero, $zero
	addiu $s0, $s0, 1            # the handler resumes here, the target is not taken
1:	show AFTER_SLOT_TRAP, $s0
	mfc0 $s0, $12
	andi $s0, $s0, 2
	show EXL_AFTER_SLOT_TRAP, $s0
	lui $s0, %hi(EXC_CAUSE)
	lw $s0, %lo(EXC_CAUSE)($s0)
	srl $s0, $s0, 31
	show BD_OF_SLOT_TRAP, $s0
	lui $s0, %hi(EXC_EPC)
	lw $s0, %lo(EXC_EPC)($s0)
	la $t0, branch_at
	subu $s0, $s0, $t0
	show EPC_OF_SLOT_TRAP, $s0
	show_exceptions SLOT_TRAPS, SLOT_TRAP_CODE

	# Fetches from pages nothing maps; 0x20000000 after the vector's code at
	# physical 0 has been translated (a name of it only a TLB entry would give).
	fetch FETCH_70000000, 0x70000000
	fetch FETCH_20000000, 0x20000000
	fetch FETCH_FFFF0000, 0xFFFF0000

	mfc0 $t0, $12
	lui $t1, 0x0040              # BEV on again
	or $t0, $t0, $t1
	mtc0 $t0, $12
	sync.p
	epilogue

	# Copied to the vectors: a jump to the handler in ROM.
vector_stub:
	lui $k0, %hi(edge_handler)
	ori $k0, $k0, %lo(edge_handler)
	jr $k0
	nop

edge_handler:
	lui $k0, %hi(EXC_COUNT)
	lw $k1, %lo(EXC_COUNT)($k0)
	addiu $k1, $k1, 1
	sw $k1, %lo(EXC_COUNT)($k0)
	mfc0 $k1, $13
	sw $k1, %lo(EXC_CAUSE)($k0)
	mfc0 $k1, $8
	sw $k1, %lo(EXC_BADV)($k0)
	mfc0 $k1, $14
	sll $k1, $k1, 0              # the interpreter's MFC0 zero-extends
	sw $k1, %lo(EXC_EPC)($k0)
	lw $k0, %lo(FETCH_AT)($k0)
	beq $k0, $k1, 3f             # the fetch faulted: back to the caller
	lui $k0, %hi(EXC_CAUSE)
	lw $k0, %lo(EXC_CAUSE)($k0)
	bgez $k0, 2f
	addiu $k1, $k1, 4
	addiu $k1, $k1, 4            # BD: past the branch's slot
2:	mtc0 $k1, $14
	sync.p
	eret
	nop
3:	mtc0 $ra, $14
	sync.p
	eret
	nop
