# A program whose only references to the library are pointers in writable data.
	.text
	.globl	_start
_start:
	ret
	.data
	.globl	pointers
pointers:
	.long	counter
	.long	first
