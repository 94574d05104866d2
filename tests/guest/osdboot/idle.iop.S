# The IOP's work of osdboot once the boot is done: none.
	.set noreorder

	.text
	.globl osd_iop_idle
osd_iop_idle:
	jr $ra
	nop
