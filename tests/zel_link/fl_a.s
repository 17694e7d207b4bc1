# First input of the generic final link tests: a function reading a global defined here
# and calling one defined in the other input, a plain local and a local label.
	.text
	.globl	get
get:
	movl	counter, %eax
	call	helper
	ret
	nop
	.data
	.globl	counter
counter:
	.long	5
local_var:
	.long	get
_.L_tmp:
	.long	0
