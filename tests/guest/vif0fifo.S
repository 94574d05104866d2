# Drives VIF0 through its FIFO register: quadwords of vifcodes and data
# (STCYCL, STMOD, two UNPACKs, STROW, MARK, MPG) stored with SQ, then
# prints what landed in VU0 data and micro memory and the MARK register.
	.include "guest.inc"

	.equ VIF0_FIFO, 0xB0004000
	.equ VIF0_MARK, 0xB0003830
	.equ VU0_MICRO, 0xB1000000
	.equ VU0_DATA, 0xB1004000

	.macro showword label, base, offset
	lwu $s0, \offset(\base)
	show \label, $s0
	.endm

	.text
	.globl main
main:
	prologue
	la $t0, stream
	li $t1, VIF0_FIFO
	li $t2, 6
1:	lq $t3, 0($t0)
	sq $t3, 0($t1)
	addiu $t2, $t2, -1
	bnez $t2, 1b
	addiu $t0, $t0, 16

	li $s1, VU0_DATA
	showword V4X0, $s1, 0
	showword V4Y0, $s1, 4
	showword V4Z0, $s1, 8
	showword V4W0, $s1, 12
	showword V4X1, $s1, 16
	showword V4W1, $s1, 28
	showword S16X, $s1, 0x20
	showword S16Y, $s1, 0x24
	showword S16Z, $s1, 0x28
	showword S16W, $s1, 0x2C
	li $s1, VU0_MICRO
	showword MPG0, $s1, 0x10
	showword MPG1, $s1, 0x14
	lui $s1, %hi(VIF0_MARK)
	showword MARK, $s1, %lo(VIF0_MARK)
	epilogue

	.section .rodata
	.balign 16
stream:
	.word 0x01000404, 0x05000000, 0x6C020000, 0x11111111 # STCYCL 4/4, STMOD 0, UNPACK V4-32 x2 @0
	.word 0x22222222, 0x33333333, 0x44444444, 0x55555555
	.word 0x66666666, 0x77777777, 0x88888888, 0x30000000 # ..., STROW
	.word 1, 2, 3, 0x80000000
	.word 0x05000001, 0x61010002, 0x0000FFFE, 0x07001234 # STMOD offset, UNPACK S-16 x1 @2, MARK
	.word 0x4A010002, 0xCAFEF00D, 0x12345678, 0x00000000 # MPG 1 pair @16 bytes, NOP
