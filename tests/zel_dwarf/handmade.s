# Hand-made DWARF 1 (.debug/.line) for 0x00-0x30 of .text and stabs for 0x40-0x60.
        .text
        .globl alpha, beta, gamma, delta
        .type alpha,@function
        .type beta,@function
        .type gamma,@function
        .type delta,@function
alpha:  .fill 16, 1, 0x90
beta:   .fill 16, 1, 0x90
gamma:  .fill 16, 1, 0x90
        .fill 16, 1, 0x90
delta:  .fill 32, 1, 0x90

# DIE: 4-byte length, 2-byte tag, attributes (2-byte code whose low 4 bits give the form).
        .section .debug,"",@progbits
d_cu1:  .long d_f1 - d_cu1
        .short 0x11                     # compile unit
        .short 0x12; .long d_pad        # sibling
        .short 0x38; .asciz "unit1.c"   # name
        .short 0x111; .long 0x00        # low pc
        .short 0x121; .long 0x20        # high pc
        .short 0x106; .long l_1 - l_start  # line table
d_f1:   .long d_f2 - d_f1
        .short 0x06                     # global subroutine
        .short 0x12; .long d_f2
        .short 0x38; .asciz "alpha"
        .short 0x111; .long 0x00
        .short 0x121; .long 0x10
        .short 0x4b; .short 7           # an attribute of another kind (2-byte data)
        .short 0x83; .short 2; .byte 1, 2  # a block
d_f2:   .long d_pad - d_f2
        .short 0x14                     # subroutine
        .short 0x38; .asciz "beta"
        .short 0x111; .long 0x10
        .short 0x121; .long 0x20
d_pad:  .long 4                         # padding
d_cu2:  .long d_g - d_cu2
        .short 0x11
        .short 0x12; .long d_end
        .short 0x38; .asciz "unit2.c"
        .short 0x111; .long 0x20
        .short 0x121; .long 0x30
        .short 0x106; .long l_2 - l_start
d_g:    .long d_end - d_g
        .short 0x06
        .short 0x38; .asciz "gamma"
        .short 0x111; .long 0x20
        .short 0x121; .long 0x30
d_end:  .long 4
        .long 0

# A table: 4-byte length, 4-byte base, entries of line (4), position (2), offset (4).
        .section .line,"",@progbits
l_start:
l_1:    .long 8 + 5 * 10
        .long 0
        .long 10; .short 0; .long 0x00
        .long 11; .short 0; .long 0x04
        .long 20; .short 0; .long 0x10
        .long 21; .short 0; .long 0x18
        .long 22; .short 0; .long 0x20
l_2:    .long 8 + 10                    # one entry: covers no address
        .long 0x20
        .long 30; .short 0; .long 0

# Stabs: string index (4), type (1), other (1), description (2), value (4).
        .section .stab,"",@progbits
        .long 0; .byte 0, 0; .short 5; .long s_end - s_start
        .long s_dir - s_start; .byte 0x64, 0; .short 0; .long 0x40   # N_SO directory
        .long s_file - s_start; .byte 0x64, 0; .short 0; .long 0x40  # N_SO file
        .long s_fun - s_start; .byte 0x24, 0; .short 0; .long 0x40   # N_FUN
        .long 0; .byte 0x44, 0; .short 40; .long 0                   # N_SLINE
        .long 0; .byte 0x44, 0; .short 41; .long 8
        .long 0; .byte 0x64, 0; .short 0; .long 0x60                 # end of unit
        .section .stabstr,"",@progbits
s_start: .byte 0
s_dir:  .asciz "/src/"
s_file: .asciz "s.c"
s_fun:  .asciz "delta:F1"
s_end:
