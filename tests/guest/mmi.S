# Parallel (MMI) instructions as a guest program: each result prints as two
# lines, LABEL_LO and LABEL_HI, the low and the high doubleword of the
# register; the test recomputes every value.
	.include "guest.inc"

	# A 128-bit constant from four words, w3 the most significant.
	.macro li128 reg, w3, w2, w1, w0
	li64 $t8, \w3, \w2
	li64 $t9, \w1, \w0
	pcpyld \reg, $t8, $t9
	.endm

	.macro show128 label, reg
	pcpyud $s6, \reg, \reg
	show \label\()_LO, \reg
	show \label\()_HI, $s6
	.endm

	.text
	.globl main
main:
	prologue

	li128 $s1, 0xFFFFFFFF, 5, 0x80000000, 0x7FFFFFFF
	li128 $s2, 1, 0xFFFFFFF9, 0xFFFFFFFF, 1
	paddsw $s0, $s1, $s2
	show128 PADDSW, $s0
	psubsw $s0, $s1, $s2
	show128 PSUBSW, $s0

	li128 $s3, 0x80FF7F01, 0x00017F80, 0x01020304, 0xFF00FF00
	li128 $s4, 0x017F80FF, 0x02808001, 0x04030201, 0x0101FFFF
	psubub $s0, $s3, $s4
	show128 PSUBUB, $s0
	pcgtb $s0, $s3, $s4
	show128 PCGTB, $s0
	paddsb $s0, $s3, $s4
	show128 PADDSB, $s0

	pcpyld $s0, $s3, $s3          # rd = rs = rt below: the old value in every lane
	pextlw $s0, $s0, $s0
	show128 PEXTLW_SAME, $s0

	pinth $s0, $s3, $s4
	show128 PINTH, $s0
	pexeh $s0, $s3
	show128 PEXEH, $s0
	ppac5 $s0, $s3
	show128 PPAC5, $s0
	plzcw $s0, $s3
	show PLZCW, $s0

	mtsab $zero, 5               # sa = 5 bytes
	qfsrv $s0, $s3, $s4
	show128 QFSRV_5, $s0

	# Halfword multiply into all of HI and LO, then the saturating move.
	li128 $s1, 0x80007FFF, 0x0002FFFF, 0x80008000, 0x00030002
	li128 $s2, 0x80007FFF, 0x00030001, 0x7FFF8000, 0xFFFF0004
	pmulth $s0, $s1, $s2
	show128 PMULTH_RD, $s0
	pmfhi $s0
	show128 PMULTH_HI, $s0
	pmflo $s0
	show128 PMULTH_LO, $s0
	pmfhl.sh $s0
	show128 PMFHL_SH, $s0

	# Word multiply-add on an accumulator whose LO word has its top bit set.
	li128 $s5, 0, 0xFFFFFFFF, 0, 0
	pmthi $s5
	li128 $s5, 0, 0x80000000, 0, 0x80000000
	pmtlo $s5
	li128 $s1, 0, 0x00010000, 0, 0x7FFFFFFF
	li128 $s2, 0, 0x00010000, 0, 0x7FFFFFFF
	pmaddw $s0, $s1, $s2
	show128 PMADDW_RD, $s0
	pmfhl.slw $s0
	show128 PMADDW_SLW, $s0

	# Four words by one halfword, -1: the lowest word stays itself.
	li128 $s1, 0x00000007, 0xFFFFFFF9, 0x7FFFFFFF, 0x80000000
	li $s2, 0xFFFF
	pdivbw $s1, $s2
	pmflo $s0
	show128 PDIVBW_LO, $s0
	pmfhi $s0
	show128 PDIVBW_HI, $s0

	epilogue
