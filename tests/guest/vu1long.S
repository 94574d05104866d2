# A VU1 micro program of 20 outer loops over 32767 inner ones (about ten
# million VU cycles, past any single budget of the VU1 provider) started by
# a COP2 write to CMSAR1, with DMA left disabled; the EE polls VPU_STAT
# until VU1 is idle and reads the loop count the program stored.
	.include "guest.inc"

	.equ VU1_MICRO, 0xB1008000
	.equ VU1_DATA, 0xB100C000
	.equ PAIRS, 26

	.text
	.globl main
main:
	prologue
	copy_quadwords program, VU1_MICRO, PAIRS / 2

	li $t0, 0
	.word 0x48C8F800                # ctc2 $t0, vi31 (CMSAR1): VU1 starts at 0
	li $s1, 0x01000000              # polls at most this many times
2:	.word 0x4849E800                # cfc2 $t1, vi29 (VPU_STAT)
	andi $t1, $t1, 0x100
	beqz $t1, 3f
	nop
	addiu $s1, $s1, -1
	bnez $s1, 2b
	nop
3:	.word 0x4850E800                # cfc2 $s0, vi29
	show VPU_STAT, $s0
	li $t0, VU1_DATA
	lwu $s0, 0($t0)
	show LOOPS, $s0
	epilogue

	.section .rodata
	.balign 16
program:
	.word 0x10010014, 0x000002FF   # IADDIU vi1, vi0, 20      | NOP
	.word 0x11E207FF, 0x000002FF   # outer: IADDIU vi2, vi0, 0x7FFF
	.word 0x800217F2, 0x000002FF   # inner: IADDI vi2, vi2, -1
	.rept 13
	.word 0x8000033C, 0x000002FF
	.endr
	.word 0x520207F1, 0x000002FF   # IBNE vi2, vi0, inner
	.word 0x8000033C, 0x000002FF
	.word 0x80031872, 0x000002FF   # IADDI vi3, vi3, 1
	.word 0x80010FF2, 0x000002FF   # IADDI vi1, vi1, -1
	.word 0x8000033C, 0x000002FF
	.word 0x520107EB, 0x000002FF   # IBNE vi1, vi0, outer
	.word 0x8000033C, 0x000002FF
	.word 0x0B030000, 0x000002FF   # ISW.x vi3, 0(vi0)
	.word 0x8000033C, 0x400002FF   # NOP (E bit)
	.word 0x8000033C, 0x000002FF
