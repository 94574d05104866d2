# A VU0 micro program uploaded through EE memory, started with VCALLMS and
# read back with the COP2 moves; then macro-mode arithmetic on VU0. The COP2 and VU words are encoded with
# .word / li, which GNU as does not know for r5900.
	.include "guest.inc"

	.equ VU0_MICRO, 0x11000000

	# Stores one 32-bit word of the micro program at byte offset off.
	.macro vuword off, value
	li $t1, \value
	sw $t1, \off($s2)
	.endm

	# A 128-bit constant from four words, w3 the most significant.
	.macro li128 reg, w3, w2, w1, w0
	li64 $t8, \w3, \w2
	li64 $t9, \w1, \w0
	pcpyld \reg, $t8, $t9
	.endm

	.text
	.globl main
main:
	prologue

	# pair 0: MUL vf3, vf1, vf2          | DIV Q, vf1x, vf2y
	# pair 1: ADD vf4, vf3, vf1 (E bit)  | MOVE vf0, vf0   (reads vf3 at once: a stall)
	# pair 2: NOP                        | MOVE vf0, vf0   (the delay slot)
	lui $s2, %hi(VU0_MICRO)
	vuword 0x00, 0x80820BBC
	vuword 0x04, 0x01E208EA
	vuword 0x08, 0x8000033C
	vuword 0x0C, 0x41E11928
	vuword 0x10, 0x8000033C
	vuword 0x14, 0x000002FF

	# vf1 = (1.5, -2.0, 3.0, 0.5), vf2 = (2.0, 4.0, -0.25, 8.0): x in the low word.
	li128 $s1, 0x3F000000, 0x40400000, 0xC0000000, 0x3FC00000
	.word 0x48B10800                # qmtc2 $s1, vf1
	li128 $s1, 0x41000000, 0xBE800000, 0x40800000, 0x40000000
	.word 0x48B11000                # qmtc2 $s1, vf2
	.word 0x4A000038                # vcallms 0

	.word 0x48302001                # qmfc2.i $s0, vf4 (waits for VU0)
	pcpyud $s6, $s0, $s0
	show VF4_LO, $s0
	show VF4_HI, $s6
	.word 0x4850B000                # cfc2 $s0, vi22 (Q)
	show Q, $s0
	.word 0x48508800                # cfc2 $s0, vi17 (MAC)
	show MAC, $s0
	.word 0x48508000                # cfc2 $s0, vi16 (Status)
	show STATUS, $s0

	# Macro mode: the same unit's instructions straight from the EE.
	.word 0x4BE20958                # vmulx.xyzw vf5, vf1, vf2x
	.word 0x48302800                # qmfc2 $s0, vf5
	pcpyud $s6, $s0, $s0
	show VMULX_LO, $s0
	show VMULX_HI, $s6
	.word 0x48508800                # cfc2 $s0, vi17: the flags are there at once
	show VMULX_MAC, $s0
	.word 0x4A820BBC                # vdiv Q, vf1x, vf2y
	.word 0x4850B000                # cfc2 $s0, vi22
	show VDIV_Q, $s0
	epilogue
