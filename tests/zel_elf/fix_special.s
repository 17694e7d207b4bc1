# Sections that clang's own output never has: object attributes of the "rez" vendor (an
# integer, a string and a two-byte LEB128 value) and a build-id note owned by "REZ".
.section .rez.attributes,"",@0x6ffffff5
.byte 0x41
.long 23
.asciz "rez"
.byte 1
.long 15
.byte 4, 1
.byte 5
.asciz "abc"
.byte 6, 0x81, 0x01
.section .note.rez.build-id,"a",@note
.long 4, 4, 3
.asciz "REZ"
.long 0xdeadbeef
.text
.globl start
start: ret
