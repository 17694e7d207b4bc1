// The display of .debug_line: each line-number program's header, tables and statements,
// run through the line-number state machine so each statement shows what it produces.
#include <cstdio>

#include "vennik/dwarf/display_internal.h"

using ixo::ByteReader;
using namespace ixo::dwarf;

namespace {

// Decodes the line-number programs of .debug_line one after another and prints the effect of each
// opcode. dwarf_show_lines cuts the section into programs by their lengths and gives each its own
// reader; show_header fills Program and leaves that reader at the first opcode, and
// show_statements runs from there, passing opcode 0 to show_extended. The running address, line
// and flags live in the file-wide g_state, which show_header resets before it reads the tables and
// which an end-of-sequence opcode resets again.
struct LineState {
  unsigned long address;
  unsigned file;
  int line;
  unsigned long column;
  int is_stmt;
  int basic_block;
  int end_sequence;
  int last_file_entry;
};
LineState g_state;

const char kFileHeading[] = "  Entry\tDir\tTime\tSize\tName\n";

struct Program {
  const dwarf_section_slot* row;
  uint64_t start;          // offset of the program in the section
  unsigned min_insn_length;
  int line_base;
  unsigned line_range;
  unsigned opcode_base;
  // Entry 0 belongs to opcode 1, so opcode op uses entry op - 1.
  const uint8_t* opcode_lengths;  // opcode_base - 1 bytes
  int default_is_stmt;
};

// Three LEB128 values after a file name: directory index, time and size.
bool print_file_numbers(ByteReader& r) {
  for (int i = 0; i < 3; ++i) {
    unsigned long v;
    if (!get_uleb32(r, v)) return false;
    printf("%lu\t", v);
  }
  return true;
}

// Shows one extended opcode; false when it runs past the program.
bool show_extended(ByteReader& r, const Program& p) {
  size_t at = r.offset();
  unsigned long len;
  if (!get_uleb32(r, len)) return false;
  size_t len_size = r.offset() - at;
  // A zero length leaves no sub-opcode byte to read. The opcode and its length are already
  // consumed, and the statements go on after them.
  if (len == 0) {
    warn("badly formed extended line op encountered!\n");
    return true;
  }
  if (!ixo::range_inside(r.offset(), len, r.size())) return false;
  ByteReader op = ByteReader(r.here(), len, big_endian());
  uint8_t sub;
  op.get_u8(sub);
  printf("  Extended opcode %d: ", sub);
  switch (sub) {
    case 1:
      printf("End of Sequence\n\n");
      dwarf_reset_line_state(p.default_is_stmt);
      break;
    case 2: {
      uint64_t a = 0;
      // len also counts the sub-opcode byte, so a 4-byte address arrives with len 5 and is read as
      // len - 1 = 4 bytes. A width outside 1 to 8 warns and sets the address to 0.
      if (len - 1 >= 1 && len - 1 <= 8)
        op.get_uint(static_cast<unsigned>(len - 1), a);
      else
        warn("Invalid address length %lu in a set-address opcode\n", len - 1);
      printf("set Address to 0x%lx\n", static_cast<unsigned long>(a));
      g_state.address = static_cast<unsigned long>(a);
      break;
    }
    case 3: {
      printf("  define new File Table entry\n%s", kFileHeading);
      printf("   %d\t", ++g_state.last_file_entry);
      const char* name;
      if (!op.get_cstring(name)) {
        printf("\n");
        warn_unterminated(*p.row, p.start + r.offset() + op.offset());
        break;
      }
      if (!print_file_numbers(op)) {
        printf("\n");
        warn_truncated(*p.row, p.start + at);
        break;
      }
      printf("%s\n\n", name);
      break;
    }
    default:
      printf("UNKNOWN: length %d\n", static_cast<int>(len));
      break;
  }
  // Moves past the whole operand however much of it was read, so an unknown sub-opcode, or one
  // with extra bytes, does not put the next statement out of step.
  r.seek(at + len_size + len);
  return true;
}

// Runs the statements of one program; false when one runs past its end.
bool show_statements(ByteReader& r, const Program& p) {
  while (!r.at_end()) {
    size_t at = r.offset();
    uint8_t op;
    r.get_u8(op);
    // Tested first because the header decides where special opcodes start: with an opcode base of
    // 10, opcodes 10 to 12 are special and do not reach their cases below.
    if (op >= p.opcode_base) {
      unsigned adjusted = op - p.opcode_base;
      // One byte carries both steps. With opcode base 13, line base -5, line range 14 and minimum
      // length 1, opcode 75 gives adjusted 62: the address advances by 62 / 14 = 4 and the line by
      // -5 + 62 % 14 = 1. line_range must not be 0, which dwarf_show_lines checks before the call.
      unsigned long advance = (adjusted / p.line_range) * p.min_insn_length;
      g_state.address += advance;
      printf("  Special opcode %d: advance Address by %lu to 0x%lx", adjusted, advance,
             g_state.address);
      int line_advance = p.line_base + static_cast<int>(adjusted % p.line_range);
      g_state.line += line_advance;
      printf(" and Line by %d to %d\n", line_advance, g_state.line);
      continue;
    }
    unsigned long u;
    long s;
    bool ok = true;
    switch (op) {
      case 0:
        ok = show_extended(r, p);
        break;
      case 1:
        printf("  Copy\n");
        break;
      case 2:
        if (!(ok = get_uleb32(r, u))) break;
        u *= p.min_insn_length;
        g_state.address += u;
        printf("  Advance PC by %lu to 0x%lx\n", u, g_state.address);
        break;
      case 3:
        if (!(ok = get_sleb32(r, s))) break;
        // Where long is wider than 32 bits, get_sleb32 returns -1 as 0xffffffff, and the cast to
        // int restores the sign.
        g_state.line += static_cast<int>(s);
        printf("  Advance Line by %d to %d\n", static_cast<int>(s), g_state.line);
        break;
      case 4:
        if (!(ok = get_uleb32(r, u))) break;
        g_state.file = static_cast<unsigned>(u);
        printf("  Set File Name to entry %d in the File Name Table\n", static_cast<int>(u));
        break;
      case 5:
        if (!(ok = get_uleb32(r, u))) break;
        g_state.column = u;
        printf("  Set column to %lu\n", u);
        break;
      case 6:
        g_state.is_stmt = !g_state.is_stmt;
        printf("  Set is_stmt to %d\n", g_state.is_stmt);
        break;
      case 7:
        g_state.basic_block = 1;
        printf("  Set basic block\n");
        break;
      case 8:
        // Takes the address step of special opcode 255 without its line step: with opcode base 13,
        // line range 14 and minimum length 1 that is 242 / 14 = 17.
        u = ((255 - p.opcode_base) / p.line_range) * p.min_insn_length;
        g_state.address += u;
        printf("  Advance PC by constant %lu to 0x%lx\n", u, g_state.address);
        break;
      case 9: {
        uint16_t v;
        if (!(ok = r.get_u16(v))) break;
        // Unlike the other advances, this operand is not scaled by the minimum instruction length.
        g_state.address += v;
        printf("  Advance PC by fixed size amount %lu to 0x%lx\n",
               static_cast<unsigned long>(v), g_state.address);
        break;
      }
      case 10:
        printf("  Set prologue_end to true\n");
        break;
      case 11:
        printf("  Set epilogue_begin to true\n");
        break;
      case 12:
        if (!(ok = get_uleb32(r, u))) break;
        printf("  Set ISA to %lu\n", u);
        break;
      default: {
        printf("  Unknown opcode %d with operands: ", op);
        // The header's table of operand counts lets an opcode without a case be stepped over. op
        // is below opcode_base here, so op - 1 stays inside the opcode_base - 1 entries.
        for (unsigned i = p.opcode_lengths[op - 1]; ok && i > 0; --i) {
          if (!(ok = get_uleb32(r, u))) break;
          printf("0x%lx%s", u, i == 1 ? "" : ", ");
        }
        printf("\n");
        break;
      }
    }
    if (!ok) {
      if (op != 0) printf("\n");
      warn_truncated(*p.row, p.start + at);
      return false;
    }
  }
  return true;
}

enum class Header { ok, bad_version, truncated };

// Shows the header and tables of the program that `r` covers and positions `r` at its
// first statement.
Header show_header(ByteReader& r, Program& p, const InitialLength& len) {
  uint16_t version;
  uint64_t header_length;
  uint8_t min_insn, is_stmt, line_range, opcode_base;
  int8_t line_base;
  if (!r.get_u16(version)) return Header::truncated;
  if (version != 2 && version != 3) {
    warn("Only DWARF version 2 and 3 line info is currently supported.\n");
    return Header::bad_version;
  }
  if (!r.get_uint(len.offset_size, header_length) || !r.get_u8(min_insn) ||
      !r.get_u8(is_stmt) || !r.get_uint(1, line_base) || !r.get_u8(line_range) ||
      !r.get_u8(opcode_base))
    return Header::truncated;
  printf("  Length:                      %ld\n", static_cast<long>(len.length));
  printf("  DWARF Version:               %d\n", version);
  printf("  Prologue Length:             %d\n", static_cast<int>(header_length));
  printf("  Minimum Instruction Length:  %d\n", min_insn);
  printf("  Initial value of 'is_stmt':  %d\n", is_stmt);
  printf("  Line Base:                   %d\n", line_base);
  printf("  Line Range:                  %d\n", line_range);
  printf("  Opcode Base:                 %d\n", opcode_base);
  p.min_insn_length = min_insn;
  p.default_is_stmt = is_stmt;
  p.line_base = line_base;
  p.line_range = line_range;
  p.opcode_base = opcode_base;
  // Has to come before the tables: the reset puts last_file_entry back to 0, and the file table
  // below counts up from there to number its entries.
  dwarf_reset_line_state(is_stmt);

  // With an opcode base of 0 the subtraction would wrap to a huge count, so that case is taken as
  // no standard opcodes.
  unsigned standard = opcode_base ? opcode_base - 1u : 0u;
  if (!r.get_bytes(standard, p.opcode_lengths)) return Header::truncated;
  printf("\n Opcodes:\n");
  for (unsigned i = 0; i < standard; ++i)
    printf("  Opcode %d has %d args\n", i + 1, p.opcode_lengths[i]);

  const char* name;
  if (!r.get_cstring(name)) return Header::truncated;
  if (!*name) {
    printf("\n The Directory Table is empty.\n");
  } else {
    printf("\n The Directory Table:\n");
    do {
      printf("  %s\n", name);
      if (!r.get_cstring(name)) return Header::truncated;
    } while (*name);
  }
  if (!r.get_cstring(name)) return Header::truncated;
  if (!*name) {
    printf("\n The File Name Table is empty.\n");
  } else {
    printf("\n The File Name Table:\n%s", kFileHeading);
    do {
      printf("  %d\t", ++g_state.last_file_entry);
      if (!print_file_numbers(r)) return Header::truncated;
      printf("%s\n", name);
      if (!r.get_cstring(name)) return Header::truncated;
    } while (*name);
  }
  printf("\n Line Number Statements:\n");
  return Header::ok;
}

}  // namespace

void dwarf_reset_line_state(int default_is_stmt) {
  // File and line numbers start at 1, address and column at 0. is_stmt comes from the caller
  // because each program's header gives its own default.
  g_state = LineState{0, 1, 1, 0, default_is_stmt, 0, 0, 0};
}

bool dwarf_show_lines(dwarf_section_slot* row, void* file) {
  printf("\nDump of debug contents of section %s:\n\n", row->name);
  dwarf_load_unit_info(file);
  ByteReader r = reader(*row);
  while (!r.at_end()) {
    uint64_t start = r.offset();
    InitialLength len;
    if (!get_initial_length(r, len) ||
        !ixo::range_inside(start + len.field_size, len.length, row->size)) {
      warn("The line info appears to be corrupt - the section is too small\n");
      return false;
    }
    uint64_t end = start + len.field_size + len.length;
    // The program's own reader: nothing it holds can make a read leave the program.
    ByteReader pr = reader(row->start + r.offset(), row->start + end);
    Program p{row, start, 0, 0, 0, 0, nullptr, 0};
    Header h = show_header(pr, p, len);
    // An unsupported version ends the whole display with false, while a truncated program is only
    // skipped, since its length already gives the start of the next.
    if (h == Header::bad_version) return false;
    if (h == Header::truncated) {
      warn_truncated(*row, start);
      r.seek(end);
      printf("\n");
      continue;
    }
    if (p.line_range == 0) {
      // Every special opcode divides by the line range.
      warn("Line range of 0 in the line program at offset 0x%lx: its statements are not "
           "shown\n",
           static_cast<unsigned long>(start));
    } else {
      show_statements(pr, p);
    }
    printf("\n");
    // Goes to the program's stated end even if its statements stopped early, so one damaged
    // program does not shift the next.
    r.seek(end);
  }
  return true;
}
