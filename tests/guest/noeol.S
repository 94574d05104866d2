# Prints 'x' without end and never a line end: the runner prints the text
# in pieces of a bounded length instead of keeping it all.
	.include "guest.inc"

	.equ SIO_TXFIFO, 0xB000F180

	.text
	.globl main
main:
	li $t0, SIO_TXFIFO
	li $t1, 'x'
1:	b 1b
	sb $t1, 0($t0)
