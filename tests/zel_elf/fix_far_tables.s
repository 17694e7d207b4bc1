# A word relocated against a symbol, and 20 KB of code after it: the relocations and the
# symbol table lie pages after the start of the file.
        .text
        .globl start
start:
        .long target
        .space 20000
        .data
target:
        .long 0
