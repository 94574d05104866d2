# Loads from an address that takes a TLB miss (kseg2 with no TLB entry):
# each load's target register holds a known pattern before and must hold it
# after the exception vector resumed after the load. Prints the target of
# each kind (both halves for the quadword loads) and the exception count.
	.include "guest.inc"

	.equ MISS, 0xC0000000

	# The pattern in both halves of s0.
	.macro pattern
	li64 $s0, 0x01234567, 0x89ABCDEF
	pcpyld $s0, $s0, $s0
	.endm

	.macro tryload label, insn:vararg
	pattern
	\insn
	show \label, $s0
	.endm

	.text
	.globl main
main:
	prologue
	li $s1, MISS
	tryload LB, lb $s0, 3($s1)
	tryload LBU, lbu $s0, 3($s1)
	tryload LH, lh $s0, 2($s1)
	tryload LHU, lhu $s0, 2($s1)
	tryload LW, lw $s0, 4($s1)
	tryload LWU, lwu $s0, 4($s1)
	tryload LWL, lwl $s0, 5($s1)
	tryload LWR, lwr $s0, 5($s1)
	tryload LD, ld $s0, 8($s1)
	tryload LDL, ldl $s0, 11($s1)
	tryload LDR, ldr $s0, 11($s1)
	pattern
	lq $s0, 16($s1)
	show LQ, $s0
	pcpyud $s2, $s0, $zero
	show LQ_HIGH, $s2

	pattern
	.word 0x48B00800                # qmtc2 $s0, vf1
	lqc2 $vf1, 32($s1)
	li $s0, 0
	.word 0x48300800                # qmfc2 $s0, vf1
	show LQC2, $s0
	pcpyud $s2, $s0, $zero
	show LQC2_HIGH, $s2

	pattern
	mtc1 $s0, $f1
	lwc1 $f1, 48($s1)
	mfc1 $s2, $f1
	show LWC1, $s2

	lui $s6, %hi(EXC_COUNT)
	lw $s6, %lo(EXC_COUNT)($s6)
	show EXCEPTIONS, $s6
	epilogue
