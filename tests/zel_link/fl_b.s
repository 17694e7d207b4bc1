# Second input of the generic final link tests: the called function and a pointer to it.
	.text
	.globl	helper
helper:
	movl	$7, %eax
	ret
	.data
	.long	helper
