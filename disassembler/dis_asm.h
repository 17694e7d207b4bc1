// The disassembler's public interface: the caller-owned record through which one
// instruction at a time is decoded and printed, its default callbacks, the choice of an
// instruction printer for an open file, and the i386 printers themselves.
//
// A caller fills a disassemble_info with init_disassemble_info, sets what it needs
// (reader, address printer, machine, options), runs disassemble_init_for_target, then
// calls a printer once per instruction and advances by the count it returns. The printer
// writes one line of text without its line end through output_func.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zel/target.h"  // zel_vma, zel_flavour, zel_architecture and the machine numbers

struct zel;
struct zel_section;
struct zel_symbol;

struct disassemble_info;

// printf-style output: (stream, format, ...) -> count.
typedef int (*fprintf_ftype)(void* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// An instruction printer: (address, record) -> bytes consumed (at least 1), or -1 when
// not even the first byte could be read.
typedef int (*print_insn_func)(zel_vma address, disassemble_info* info);

// What kind of instruction was decoded, for printers that fill the information fields.
enum dis_insn_type {
  dis_noninsn,     // not a valid instruction
  dis_nonbranch,   // not a branch
  dis_branch,      // unconditional branch
  dis_condbranch,  // conditional branch
  dis_jsr,         // call
  dis_condjsr,     // conditional call
  dis_dref,        // data reference
  dis_dref2        // two data references
};

// Set in `flags` by a caller when the instruction at hand carries a relocation.
constexpr unsigned long INSN_HAS_RELOC = 0x80000000UL;

struct disassemble_info {
  fprintf_ftype output_func;
  void* output_stream;
  void* caller_data;         // free for the caller's callbacks

  zel_flavour flavour;       // object-file flavour of the code
  zel_architecture arch;     // architecture number (i386 is 9)
  unsigned long mach;        // machine number: selects the i386 decoding mode
  int byte_order;            // 0 big, 1 little, 2 unknown
  unsigned long insn_set_mask;

  zel_section* section;      // section being disassembled
  zel_symbol** symbols;      // symbols at the current address
  int symbol_count;
  zel_symbol** symtab;       // the caller's address-sorted symbol table
  int symtab_pos;            // current index in symtab, -1 for none
  int symtab_size;

  unsigned long flags;       // caller-to-printer flags (INSN_HAS_RELOC)
  void* printer_state;       // the running printer's private state, during one call

  // Copies length bytes of the program at address into dest: 0, or an error number.
  int (*read_memory)(zel_vma address, uint8_t* dest, unsigned int length,
                     disassemble_info* info);
  // Reports a failed read.
  void (*memory_error)(int status, zel_vma address, disassemble_info* info);
  // Prints an address operand (branch targets).
  void (*print_address)(zel_vma address, disassemble_info* info);
  // Nonzero if a symbol is at the address.
  int (*symbol_at_address)(zel_vma address, disassemble_info* info);
  // Whether a symbol may be used for printing.
  bool (*symbol_is_valid)(zel_symbol* symbol, disassemble_info* info);

  // The code, for buffer_read_memory.
  const uint8_t* buffer;
  zel_vma buffer_address;
  unsigned int buffer_length;  // in octets

  int bytes_per_line;        // instruction bytes to show on one line (set by the printer)
  int bytes_per_chunk;       // how the caller groups raw bytes
  int display_byte_order;    // byte order for showing raw bytes, as byte_order
  unsigned int octets_per_byte;
  unsigned int skip_zeroes;
  unsigned int skip_zeroes_at_end;
  char needs_relocs;

  // Instruction information, valid only when insn_info_valid is set.
  char insn_info_valid;
  char branch_delay_insns;
  char data_size;
  dis_insn_type insn_type;
  zel_vma target;
  zel_vma target2;

  const char* options;       // comma-separated printer option words, or null
};

// Clears the record and stores the defaults: the stream and output callback given, byte
// orders unknown, one octet per byte and the five default callbacks below.
void init_disassemble_info(disassemble_info* info, void* stream, fprintf_ftype output_func);

// Per-target completion after the caller filled the record (nothing to do here).
void disassemble_init_for_target(disassemble_info* info);

// The instruction printer for an open file's architecture, or null.
print_insn_func disassembler(zel* file);

// Prints the option help of the printers to a standard C stream.
void disassembler_usage(FILE* stream);

// Default callbacks.
int buffer_read_memory(zel_vma address, uint8_t* dest, unsigned int length,
                       disassemble_info* info);
void perror_memory(int status, zel_vma address, disassemble_info* info);
void generic_print_address(zel_vma address, disassemble_info* info);
int generic_symbol_at_address(zel_vma address, disassemble_info* info);
bool generic_symbol_is_valid(zel_symbol* symbol, disassemble_info* info);

// The i386 printers: syntax by the machine number (Intel for the Intel-syntax machines),
// AT&T, or Intel, each overridable by the option words.
int print_insn_i386(zel_vma address, disassemble_info* info);
int print_insn_i386_att(zel_vma address, disassemble_info* info);
int print_insn_i386_intel(zel_vma address, disassemble_info* info);

// The option help of the i386 printers.
void print_i386_disassembler_options(FILE* stream);
