# The code the a.out fixtures carry: a call and two absolute references, patched by the
# fixtures' relocations.
        .text
        .globl  _start
_start:
        call    helper
        movl    counter, %eax
        movl    $table, %ecx
        ret
helper:
        ret
