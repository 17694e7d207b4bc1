# A program that defines the table base itself.
	.text
	.globl	_start
_start:
	ret
	.data
	.globl	__GOTT_BASE__
__GOTT_BASE__:
	.long	0
