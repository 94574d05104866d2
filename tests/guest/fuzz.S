# Frame of the guest fuzz test: every register but r0 is loaded from the
# table below, then the code block runs. The test fills table and block
# (found by the magic word) with seeded random values and instruction words.
	.include "guest.inc"
	.set noreorder
	.text
	.globl main
main:
	la $8, fuzz_table
	.irp n, 1,2,3,4,5,6,7,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	lw $\n, 4*\n($8)
	.endr
	b fuzz_code
	lw $8, 4*8($8)

	.balign 16
fuzz_table:
	.word 0x5A46564B         # "KVFZ"
	.fill 31, 4, 0
fuzz_code:
	.fill 512, 4, 0
	b .
	nop
