# The two thread-local sections a VxWorks loader finds through ".dynamic".
	.section .tls_data,"aw",@progbits
	.balign	8
	.long	1, 2, 3
	.section .tls_vars,"aw",@progbits
	.long	4
