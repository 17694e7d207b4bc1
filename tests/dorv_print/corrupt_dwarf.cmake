# Writes an assembly file whose debugging information is wrong in the ways the value and
# type printers must survive: a member placed past the end of its structure, an array of
# elements of length zero, and structures and pointers nested 1200 levels deep; and a
# variable whose location marks its value as not yet initialized.
set(depth 1200)
set(s "\t.section .debug_abbrev,\"\",@progbits\n")
# code, tag, children, then (attribute, form) pairs.
string(APPEND s "\t.byte 1, 0x11, 1, 0x25, 0x08, 0x13, 0x0b, 0x03, 0x08, 0, 0\n")  # compile unit
string(APPEND s "\t.byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0\n")  # base type
string(APPEND s "\t.byte 3, 0x13, 1, 0x03, 0x08, 0x0b, 0x0b, 0, 0\n")              # structure
string(APPEND s "\t.byte 4, 0x0d, 0, 0x03, 0x08, 0x49, 0x13, 0x38, 0x0b, 0, 0\n")  # member
string(APPEND s "\t.byte 5, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x3f, 0x0c, 0x02, 0x0a, 0, 0\n")  # variable
string(APPEND s "\t.byte 6, 0x01, 1, 0x49, 0x13, 0, 0\n")                          # array
string(APPEND s "\t.byte 7, 0x21, 0, 0x49, 0x13, 0x2f, 0x0b, 0, 0\n")              # subrange
string(APPEND s "\t.byte 8, 0x0f, 0, 0x0b, 0x0b, 0x49, 0x13, 0, 0\n")              # pointer
string(APPEND s "\t.byte 0\n")
string(APPEND s "\t.section .debug_info,\"\",@progbits\n.Lcu:\n\t.long .Lcu_end - .Lcu_version\n")
string(APPEND s ".Lcu_version:\n\t.short 3\n\t.long 0\n\t.byte 4\n")
string(APPEND s "\t.uleb128 1\n\t.asciz \"hand\"\n\t.byte 0x0c\n\t.asciz \"corrupt.c\"\n")
string(APPEND s ".Lint:\n\t.uleb128 2\n\t.asciz \"int\"\n\t.byte 5, 4\n")
string(APPEND s ".Lchar:\n\t.uleb128 2\n\t.asciz \"char\"\n\t.byte 6, 1\n")
# struct past { int a; int beyond; } of 8 bytes with beyond at 40.
string(APPEND s ".Lpast:\n\t.uleb128 3\n\t.asciz \"past\"\n\t.byte 8\n")
string(APPEND s "\t.uleb128 4\n\t.asciz \"a\"\n\t.long .Lint - .Lcu\n\t.byte 0\n")
string(APPEND s "\t.uleb128 4\n\t.asciz \"beyond\"\n\t.long .Lint - .Lcu\n\t.byte 40\n\t.byte 0\n")
# struct none {} of no bytes, and none[10].
string(APPEND s ".Lnone:\n\t.uleb128 3\n\t.asciz \"none\"\n\t.byte 0\n\t.byte 0\n")
string(APPEND s ".Lnone_array:\n\t.uleb128 6\n\t.long .Lnone - .Lcu\n\t.uleb128 7\n\t.long .Lint - .Lcu\n\t.byte 9\n\t.byte 0\n")
# A global variable NAME_var of the type at LABEL in the unit starting at CU.
macro(add_variable name label cu)
  string(APPEND s "\t.uleb128 5\n\t.asciz \"${name}_var\"\n\t.long .${label} - .${cu}\n\t.byte 1\n")
  string(APPEND s "\t.byte 5, 0x03\n\t.long ${name}_var\n")
endmacro()
add_variable(past Lpast Lcu)
add_variable(none_array Lnone_array Lcu)
# Its address, then the uninitialized mark (0xf0).
string(APPEND s "\t.uleb128 5\n\t.asciz \"uninit_var\"\n\t.long .Lint - .Lcu\n\t.byte 1\n")
string(APPEND s "\t.byte 6, 0x03\n\t.long uninit_var\n\t.byte 0xf0\n")
string(APPEND s "\t.byte 0\n.Lcu_end:\n")
# A second unit, so that the first stays readable: each nested structure holds the next
# one, the last an int; each pointer points at the next, the last at a char.
string(APPEND s ".Lcu2:\n\t.long .Lcu2_end - .Lcu2_version\n")
string(APPEND s ".Lcu2_version:\n\t.short 3\n\t.long 0\n\t.byte 4\n")
string(APPEND s "\t.uleb128 1\n\t.asciz \"hand\"\n\t.byte 0x0c\n\t.asciz \"deep.c\"\n")
string(APPEND s ".Lint2:\n\t.uleb128 2\n\t.asciz \"int\"\n\t.byte 5, 4\n")
string(APPEND s ".Lchar2:\n\t.uleb128 2\n\t.asciz \"char\"\n\t.byte 6, 1\n")
foreach(i RANGE 0 ${depth})
  math(EXPR next "${i} + 1")
  if(i EQUAL depth)
    set(member_type ".Lint2")
  else()
    set(member_type ".Ldeep${next}")
  endif()
  string(APPEND s ".Ldeep${i}:\n\t.uleb128 3\n\t.asciz \"deep${i}\"\n\t.byte 4\n")
  string(APPEND s "\t.uleb128 4\n\t.asciz \"in\"\n\t.long ${member_type} - .Lcu2\n\t.byte 0\n\t.byte 0\n")
  string(APPEND s ".Lptr${i}:\n\t.uleb128 8\n\t.byte 4\n")
  if(i EQUAL depth)
    string(APPEND s "\t.long .Lchar2 - .Lcu2\n")
  else()
    string(APPEND s "\t.long .Lptr${next} - .Lcu2\n")
  endif()
endforeach()
add_variable(deep Ldeep0 Lcu2)
add_variable(pointers Lptr0 Lcu2)
string(APPEND s "\t.byte 0\n.Lcu2_end:\n")
string(APPEND s "\t.data\n\t.globl past_var, none_array_var, deep_var, pointers_var, uninit_var\n")
string(APPEND s "past_var:\n\t.long 1, 2\nnone_array_var:\n\t.long 0\ndeep_var:\n\t.long 7\npointers_var:\n\t.long 0\nuninit_var:\n\t.long 5\n")
string(APPEND s "\t.text\n\t.globl _start\n_start:\n\tmovl $1, %eax\n\txorl %ebx, %ebx\n\tint $0x80\n")
file(WRITE ${OUTPUT} "${s}")
