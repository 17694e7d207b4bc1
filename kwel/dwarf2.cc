/*
 * Turns .file and .loc directives, and in DEBUG_DWARF2 mode the assembler source lines themselves,
 * into a version 2 .debug_line table, with companion debug sections when the input has no
 * .debug_info. A .loc only fills `current` and sets loc_pending; its row is made at the next
 * instruction, marked label or .loc, or in dwarf2_finish, and add_row stores it by section and
 * subsection. dwarf2_finish then has the rows encoded. Address steps not yet known become variable
 * frags, which dwarf2_frag_size measures and dwarf2_convert_frag fills, both through
 * dwarf2_line_advance.
 */
#include "kwel/listing.h"
#include "kwel/dwarf2.h"

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kwel/config/obj_elf.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/emit.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/leb128.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

enum : uint32_t { LOC_IS_STMT = 1, LOC_BASIC_BLOCK = 2, LOC_PROLOGUE_END = 4, LOC_EPILOGUE_BEGIN = 8 };
enum : int {
  DW_LNS_copy = 1, DW_LNS_advance_pc = 2, DW_LNS_advance_line = 3, DW_LNS_set_file = 4, DW_LNS_set_column = 5,
  DW_LNS_negate_stmt = 6, DW_LNS_set_basic_block = 7, DW_LNS_const_add_pc = 8, DW_LNS_set_prologue_end = 10,
  DW_LNS_set_epilogue_begin = 11, DW_LNS_set_isa = 12, DW_LNE_end_sequence = 1, DW_LNE_set_address = 2,
};
// A special opcode moves line and address at once: (line step + 5) + 13 + 14 * address step, for
// line steps from -5 to 8. The header bytes in write_debug_line repeat these three values (-5 as
// 251) and must change with them.
constexpr int kLineBase = -5, kLineRange = 14, kOpcodeBase = 13;
// Fills the line step of the advance that ends a sequence. The encoder does not read the line step
// there; its end_sequence argument is what selects the ending.
constexpr int32_t kEndSequence = INT32_MAX;

struct line_location {
  uint32_t file, line, column, isa, flags;
};
// A row's view: its number among the rows at the same address, counted from 0. It is
// view_number when view_expr is null, else the value of view_expr (known only once the
// addresses are).
struct line_entry {
  asm_symbol* label;
  line_location loc;
  asm_symbol* view_expr;
  int32_t view_number;
};
// The map keeps the subsections in ascending order, and write_debug_line joins their rows into one
// sequence in that order.
struct line_section {
  zel_section* section;
  std::map<int32_t, std::vector<line_entry>> subsections;
};

std::vector<line_section> sections;
struct file_entry {
  std::string name;
  uint32_t dir = 0;
  bool used = false;
};
// Entry 0 of files and of dirs is a placeholder: file numbers start at 1, and directory 0 means
// that the name has no separate directory.
std::vector<file_entry> files(1);
std::vector<std::string> dirs(1);
line_location current{1, 1, 0, 0, LOC_IS_STMT};
bool loc_pending = false;
bool mark_labels = false;
void (*plain_file_handler)(int) = nullptr;
// The file and line of the latest row, whatever its section. The initial zeros match no row,
// because add_row refuses a zero file or line.
uint32_t last_row_file = 0, last_row_line = 0;
// The view operand of the pending .loc: the symbol it names, or a reset to view 0.
asm_symbol* view_symbol = nullptr;
bool view_reset = false;
bool views_used = false;

uint32_t directory_index(const std::string& dir) {
  if (dir.empty()) return 0;
  for (size_t i = 1; i < dirs.size(); ++i)
    if (dirs[i] == dir) return static_cast<uint32_t>(i);
  dirs.push_back(dir);
  return static_cast<uint32_t>(dirs.size() - 1);
}

// `src/x/a.s` gives `src/x` and `a.s`. A name directly under the root, such as `/a.s`, stays
// whole: its directory part would be empty, which means no directory.
void split(const std::string& name, std::string* dir, std::string* base) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    dir->clear();
    *base = name;
    return;
  }
  *dir = name.substr(0, slash);
  *base = name.substr(slash + 1);
}

// Shares the numbering with .file: an entry in use with the same directory and base name is
// reused, whoever made it, and otherwise a new one goes at the end.
uint32_t file_for_source(const char* name) {
  std::string dir, base;
  split(name, &dir, &base);
  uint32_t d = directory_index(dir);
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i].used && files[i].dir == d && files[i].name == base) return static_cast<uint32_t>(i);
  files.push_back({base, d, true});
  return static_cast<uint32_t>(files.size() - 1);
}

// The reference points into a vector, so it holds only until another section is added. A new entry
// must get a row, because write_debug_line ends each section's sequence from its last row.
line_section& section_lines(zel_section* s) {
  for (line_section& l : sections)
    if (l.section == s) return l;
  sections.push_back({s, {}});
  return sections.back();
}

asm_symbol* expression_symbol(expr_op op, asm_symbol* left, asm_symbol* right, int32_t number) {
  expr_rec e{};
  e.op = op;
  e.add_symbol = left;
  e.op_symbol = right;
  e.add_number = number;
  return expr_to_symbol(&e);
}

// Numbers the row at label after prev: 0 at a new address, one more than prev's view at
// the same one. Where the two may lie in frags whose distance relaxation decides, the
// view is the expression (label == prev) & (prev's view + 1), the comparison giving -1
// for true.
void number_view(line_entry* row, const line_entry* prev, bool reset) {
  row->view_expr = nullptr;
  row->view_number = 0;
  // Views are visible only through the symbols that .loc names, so until one is named the rows
  // stay at 0 and no expressions are built.
  if (reset || !prev || !views_used) return;
  int32_t distance;
  bool same_frag = row->label->sy_frag == prev->label->sy_frag &&
                   frag_distance_known(row->label->sy_frag, prev->label->sy_frag, &distance);
  // Offsets in one frag can be compared at once: two rows at offset 8 get views 0 and 1, and a row
  // at 12 starts again at 0.
  if (same_frag && row->label->value.add_number != prev->label->value.add_number) return;
  asm_symbol* next = nullptr;
  if (prev->view_expr) next = expression_symbol(op_symbol, prev->view_expr, nullptr, 1);
  if (same_frag) {
    // `next` is null unless prev's view is itself an expression; when it is null, the plain number
    // below is the view.
    row->view_expr = next;
    row->view_number = prev->view_number + 1;
    return;
  }
  if (!next) next = expression_symbol(op_constant, nullptr, nullptr, prev->view_number + 1);
  asm_symbol* same = expression_symbol(op_eq, row->label, prev->label, 0);
  // If prev has view 2, this is -1 & 3 = 3 when the two addresses turn out equal and 0 & 3 = 0
  // when they differ.
  row->view_expr = expression_symbol(op_bit_and, same, next, 0);
}

// Gives a .loc's view symbol the row's view.
void define_view_symbol(asm_symbol* view, const line_entry& row) {
  if (!view) return;
  if (row.view_expr) {
    S_SET_SEGMENT(view, expr_section);
    symbol_assign_expr(view, symbol_expression(row.view_expr));
  } else {
    S_SET_SEGMENT(view, &zel_abs_section);
    symbol_assign_value(view, static_cast<uint32_t>(row.view_number));
  }
  view->sy_frag = &zero_address_frag;
}

// Adds a row; from_loc when it is the pending .loc's, whose view operand it takes.
void add_row(const line_location& loc, uint32_t offset_back, bool from_loc) {
  asm_symbol* view = from_loc ? view_symbol : nullptr;
  bool reset = from_loc && view_reset;
  // The operand is used up even if no row is made below, so that it cannot pass to a later row.
  if (from_loc) view_symbol = nullptr, view_reset = false;
  // In DEBUG_DWARF2 mode successive instructions from one source line share a row. In other modes
  // a repeated line still gets a row of its own.
  if (loc.file == 0 || loc.line == 0 ||
      (settings.debug_info_kind == DEBUG_DWARF2 && loc.line == last_row_line && loc.file == last_row_file)) {
    // No row: a view it names counts as 0.
    define_view_symbol(view, line_entry{nullptr, loc, nullptr, 0});
    return;
  }
  last_row_file = loc.file;
  last_row_line = loc.line;
  asm_symbol* label = symbol_temp_here();
  // The instruction has already been put out, so the label moves back to its first byte: 3 bytes
  // that end at offset 10 give a row at offset 7.
  label->value.add_number -= static_cast<int32_t>(offset_back);
  std::vector<line_entry>& rows = section_lines(now_seg).subsections[now_subseg];
  line_entry row{label, loc, nullptr, 0};
  number_view(&row, rows.empty() ? nullptr : &rows.back(), reset);
  define_view_symbol(view, row);
  rows.push_back(row);
}

// `view V` of .loc: V is a symbol that takes the row's view number, or 0 (also written
// -0), which starts the count again.
void parse_view() {
  skip_blank();
  char* start = input_pointer;
  if (*start == '-' || (*start >= '0' && *start <= '9')) {
    if (absolute_expression() != 0) report_error("bad view number");
    view_reset = true;
    return;
  }
  // The name is terminated in place and the character that stood there is returned, so it has to
  // be put back before parsing goes on.
  char end = read_symbol_name_end();
  if (start == input_pointer) {
    *input_pointer = end;
    report_error("missing view symbol");
    return;
  }
  std::string name(start, input_pointer);
  *input_pointer = end;
  asm_symbol* s = symbol_find_or_make(name.c_str());
  // add_row will give the symbol its value, so one that already has a definition is refused.
  if (symbol_is_defined(s) || symbol_is_equated(s)) {
    report_error("symbol `%s' is already defined", name.c_str());
    return;
  }
  view_symbol = s;
  views_used = true;
}

// Without an input file the file number is 0, which makes add_row drop the row. The isa is the one
// most recently set by a .loc.
line_location source_location() {
  const char* file;
  unsigned line;
  input_where(&file, &line);
  return {file ? file_for_source(file) : 0, line, 0, current.isa, LOC_IS_STMT};
}

void s_dwarf2_file(int value) {
  skip_blank();
  // A quoted name with no number before it is the plain form of .file. It goes to the handler
  // given to set_plain_file_handler, or is skipped if there is none.
  if (*input_pointer == '"') {
    if (plain_file_handler) plain_file_handler(value);
    else ignore_rest_of_line();
    return;
  }
  int32_t n = absolute_expression();
  int length;
  char* first = string_copy_operand(&length);
  if (!first) return;
  std::string dir, base;
  skip_blank();
  if (*input_pointer == '"') {
    // `.file N "DIR" "NAME"`: NAME, when relative, lies under DIR.
    char* second = string_copy_operand(&length);
    if (!second) return;
    if (second[0] == '/') split(second, &dir, &base);
    else {
      // Joining before splitting moves directories in NAME over to the directory part: "/src" and
      // "a/b.c" give `/src/a` and `b.c`.
      std::string full = std::string(first) + "/" + second;
      split(full, &dir, &base);
    }
  } else {
    split(first, &dir, &base);
  }
  demand_empty_rest_of_line();
  if (n < 1) {
    report_error("file number less than one");
    return;
  }
  if (static_cast<size_t>(n) < files.size() && files[n].used) {
    report_error("file number %ld already allocated", static_cast<long>(n));
    return;
  }
  // Numbers may come in any order. If only 1 and 3 are given, entry 2 exists but stays unused, and
  // write_debug_line reports it.
  if (files.size() <= static_cast<size_t>(n)) files.resize(static_cast<size_t>(n) + 1);
  files[n] = {base, directory_index(dir), true};
}

void s_dwarf2_loc(int) {
  // The previous .loc still waits for its row, so the row is placed at the current address before
  // `current` is overwritten.
  if (loc_pending) add_row(current, 0, true);
  int32_t file = absolute_expression();
  skip_blank();
  int32_t line = absolute_expression();
  if (file < 1) {
    report_error("file number less than one");
    ignore_rest_of_line();
    return;
  }
  if (static_cast<size_t>(file) >= files.size() || !files[file].used) {
    report_error("unassigned file number %ld", static_cast<long>(file));
    ignore_rest_of_line();
    return;
  }
  // `current` is changed in place, so a .loc that leaves out the column, isa or is_stmt keeps the
  // value set before it.
  current.file = static_cast<uint32_t>(file);
  current.line = static_cast<uint32_t>(line);
  const file_entry& named = files[file];
  std::string listed = named.dir ? dirs[named.dir] + "/" + named.name : named.name;
  listing_source_file(listed.c_str());
  listing_source_line(static_cast<unsigned>(line));
  skip_blank();
  if (*input_pointer >= '0' && *input_pointer <= '9') current.column = static_cast<uint32_t>(absolute_expression());
  for (;;) {
    skip_blank();
    if (is_end_of_statement(*input_pointer)) break;
    char* start = input_pointer;
    char end = read_symbol_name_end();
    std::string word = start;
    *input_pointer = end;
    if (word == "basic_block") current.flags |= LOC_BASIC_BLOCK;
    else if (word == "prologue_end") current.flags |= LOC_PROLOGUE_END;
    else if (word == "epilogue_begin") current.flags |= LOC_EPILOGUE_BEGIN;
    else if (word == "is_stmt") {
      int32_t v = absolute_expression();
      if (v == 0) current.flags &= ~LOC_IS_STMT;
      else if (v == 1) current.flags |= LOC_IS_STMT;
      else report_error("is_stmt value not 0 or 1");
    } else if (word == "view") {
      parse_view();
    } else if (word == "discriminator") {
      // A version 2 line table has no discriminators: the value is checked and dropped.
      if (absolute_expression() < 0) report_error("discriminator less than zero");
    } else if (word == "isa") {
      int32_t v = absolute_expression();
      if (v < 0) report_error("isa number less than zero");
      else current.isa = static_cast<uint32_t>(v);
    } else {
      report_error("unknown .loc sub-directive `%s'", word.c_str());
      ignore_rest_of_line();
      return;
    }
  }
  demand_empty_rest_of_line();
  loc_pending = true;
}

void s_loc_mark_labels(int) {
  int32_t v = absolute_expression();
  if (v != 0 && v != 1) {
    report_error("expected 0 or 1");
    ignore_rest_of_line();
    return;
  }
  mark_labels = v == 1;
  demand_empty_rest_of_line();
}


void out_string(const std::string& s) {
  for (char c : s) out_byte(c);
  out_byte(0);
}

// The advance from the previous row to label (or the end of sequence).
void emit_advance(int32_t line_delta, asm_symbol* prev, asm_symbol* label, bool end_sequence) {
  int32_t off;
  // Within one frag the step is already final: the first call only measures it, and the second
  // writes the same bytes into exactly that much space.
  if (prev->sy_frag == label->sy_frag && frag_distance_known(label->sy_frag, prev->sy_frag, &off)) {
    uint32_t delta = static_cast<uint32_t>(label->value.add_number - prev->value.add_number);
    unsigned n = dwarf2_line_advance(nullptr, line_delta, delta, end_sequence);
    dwarf2_line_advance(frag_reserve(n), line_delta, delta, end_sequence);
    return;
  }
  // Otherwise room is reserved for the longest encoding. The end flag, the distance and the line
  // step travel in the frag's subtype, symbol and offset, where dwarf2_frag_size and
  // dwarf2_convert_frag read them back.
  expr_rec d = symbol_difference(label, prev);
  unsigned worst = dwarf2_line_advance(nullptr, line_delta, UINT32_MAX, end_sequence);
  frag_close_variable(frag_dwarf2dbg, worst, worst, end_sequence ? 1 : 0, expr_to_symbol(&d), line_delta, nullptr);
}

frag* last_frag_of(zel_section* s) {
  section_info* info = seg_info(s);
  frag* last = nullptr;
  for (frchain* c = info->chains; c; c = c->next) last = c->last;
  return last;
}

// Also appends the start and end symbols of each section with rows to `ranges`, from which
// dwarf2_finish builds the address tables.
void write_debug_line(std::vector<std::pair<zel_section*, std::pair<asm_symbol*, asm_symbol*>>>* ranges) {
  zel_section* line = subsection_enter(".debug_line", 0);
  zel_set_section_flags(stdoutput, line, SEC_READONLY | SEC_DEBUGGING);
  // Both lengths count from the end of their own field.
  asm_symbol* end = symbol_temp_make();
  asm_symbol* start = symbol_temp_make();
  out_expr(symbol_difference(end, start), 4);
  symbol_set_here(start);
  out_byte(2), out_byte(0);
  asm_symbol* header_end = symbol_temp_make();
  asm_symbol* after_length = symbol_temp_make();
  out_expr(symbol_difference(header_end, after_length), 4);
  symbol_set_here(after_length);
  // The first five bytes include the line base, line range and opcode base. The other twelve are
  // the operand counts of standard opcodes 1 to 12, so their number must stay kOpcodeBase - 1.
  for (int b : {1, 1, 251, 14, 13, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) out_byte(b);
  // Prefixes are replaced only on output, so directory_index goes on comparing the names as the
  // source gave them.
  for (size_t i = 1; i < dirs.size(); ++i) out_string(debug_prefix_remap(dirs[i].c_str()));
  out_byte(0);
  for (size_t i = 1; i < files.size(); ++i) {
    if (!files[i].used) {
      report_error("unassigned file number %ld", static_cast<long>(i));
      files[i].name.clear();
    }
    out_string(files[i].name);
    out_uleb(files[i].dir);
    // The modification time and the file length, where 0 means not known.
    out_byte(0), out_byte(0);
  }
  out_byte(0);
  symbol_set_here(header_end);
  for (line_section& ls : sections) {
    // The registers a reader starts each sequence with; a first row in file 1 thus needs no
    // DW_LNS_set_file. The statement flag must agree with the default in the header.
    line_location state{1, 1, 0, 0, LOC_IS_STMT};
    asm_symbol* prev = nullptr;
    for (auto& [sub, rows] : ls.subsections) {
      for (line_entry& row : rows) {
        if (row.loc.file != state.file) out_byte(DW_LNS_set_file), out_uleb(row.loc.file);
        if (row.loc.column != state.column) out_byte(DW_LNS_set_column), out_uleb(row.loc.column);
        if (row.loc.isa != state.isa) out_byte(DW_LNS_set_isa), out_uleb(row.loc.isa);
        if ((row.loc.flags ^ state.flags) & LOC_IS_STMT) out_byte(DW_LNS_negate_stmt);
        // A reader clears these three flags after each row, so they are written whenever they are
        // set, and `state` keeps only LOC_IS_STMT from one row to the next.
        if (row.loc.flags & LOC_BASIC_BLOCK) out_byte(DW_LNS_set_basic_block);
        if (row.loc.flags & LOC_PROLOGUE_END) out_byte(DW_LNS_set_prologue_end);
        if (row.loc.flags & LOC_EPILOGUE_BEGIN) out_byte(DW_LNS_set_epilogue_begin);
        int32_t line_delta = static_cast<int32_t>(row.loc.line) - static_cast<int32_t>(state.line);
        // The first row sets a full address through an extended opcode, whose length 5 is the
        // opcode byte plus four address bytes. Later rows only step on from the row before.
        if (!prev) {
          out_byte(0), out_byte(5), out_byte(DW_LNE_set_address);
          out_expr(symbol_expression(row.label), 4);
          unsigned n = dwarf2_line_advance(nullptr, line_delta, 0, false);
          dwarf2_line_advance(frag_reserve(n), line_delta, 0, false);
        } else {
          emit_advance(line_delta, prev, row.label, false);
        }
        prev = row.label;
        state = row.loc;
        state.flags &= LOC_IS_STMT;
      }
    }
    // The sequence ends at the end of the section's last frag.
    frag* last = last_frag_of(ls.section);
    // prev is set here, since add_row stores a row in each section it enters. The end is taken
    // from the last frag as it now stands, so the section's code must be complete by this point.
    asm_symbol* section_end = symbol_create("L0\001", ls.section, last->fixed_size, last);
    asm_symbol* section_start = symbol_create("L0\001", ls.section, 0, seg_info(ls.section)->chains->root);
    emit_advance(kEndSequence, prev, section_end, true);
    ranges->push_back({ls.section, {section_start, section_end}});
  }
  symbol_set_here(end);
}

}  // namespace

const directive_entry dwarf2_directive_table[] = {
    {"file", s_dwarf2_file, 0},
    {"loc", s_dwarf2_loc, 0},
    {"loc_mark_labels", s_loc_mark_labels, 0},
    {nullptr, nullptr, 0},
};

void set_plain_file_handler(void (*handler)(int)) { plain_file_handler = handler; }

// Encodes one step and returns its length in bytes; with a null `out` the bytes go to a scratch
// buffer and only the length matters. An addr_delta of UINT32_MAX means a distance not yet known:
// the result is then an upper bound, and no complete encoding is written.
unsigned dwarf2_line_advance(uint8_t* out, int32_t line_delta, uint32_t addr_delta, bool end_sequence) {
  uint8_t buf[16];
  uint8_t* p = out ? out : buf;
  unsigned n = 0;
  auto put = [&](int b) {
    p[n++] = static_cast<uint8_t>(b);
  };
  auto put_uleb = [&](uint32_t v) { n += leb128_write_value(p + n, v, false); };
  bool unknown = addr_delta == UINT32_MAX;
  if (end_sequence) {
    if (unknown) {
      // Worst case: advance_pc with a 5-byte LEB128, then the end.
      return 1 + 5 + 3;
    }
    // DW_LNS_const_add_pc adds the address step of opcode 255, which is (255 - 13) / 14 rounded
    // down, or 17. One byte thus replaces an advance with an operand.
    if (addr_delta == 17) put(DW_LNS_const_add_pc);
    else if (addr_delta) put(DW_LNS_advance_pc), put_uleb(addr_delta);
    put(0), put(1), put(DW_LNE_end_sequence);
    return n;
  }
  int32_t tmp = line_delta - kLineBase;
  bool advanced_line = false;
  // A line step of 20 gives tmp 25, outside 0 to 13. DW_LNS_advance_line then carries all of it,
  // and the rest goes on with a line step of 0, that is tmp 5.
  if (tmp < 0 || tmp >= kLineRange) {
    put(DW_LNS_advance_line);
    n += leb128_write_value(p + n, static_cast<uint32_t>(line_delta), true);
    tmp = -kLineBase;
    line_delta = 0;
    advanced_line = true;
  }
  // The bound adds DW_LNS_advance_pc, a 5-byte LEB128 and the opcode that makes the row.
  if (unknown) return n + 1 + 5 + 1;
  if (line_delta == 0 && addr_delta == 0) {
    put(DW_LNS_copy);
    return n;
  }
  // Line step 1 with address step 2 gives 6 + 13 = 19, then 19 + 28 = 47, a single byte. With
  // address step 20 the sum is 299, too large, so DW_LNS_const_add_pc takes 17 of the 20 (17 * 14
  // = 238) and opcode 61 does the rest.
  tmp += kOpcodeBase;
  if (addr_delta <= 272) {
    uint32_t opcode = static_cast<uint32_t>(tmp) + kLineRange * addr_delta;
    if (opcode < 256) {
      put(static_cast<int>(opcode));
      return n;
    }
    if (opcode - 238 < 256) {
      put(DW_LNS_const_add_pc);
      put(static_cast<int>(opcode - 238));
      return n;
    }
  }
  put(DW_LNS_advance_pc);
  put_uleb(addr_delta);
  // The address has already moved, so the row comes from a plain copy or, if the line step is
  // still to be made, from the special opcode with address step 0.
  if (advanced_line) put(DW_LNS_copy);
  else put(tmp);
  return n;
}

// Must be called after the instruction's `size` bytes are out, because the row is placed that far
// back from the current position.
void dwarf2_emit_insn(uint32_t size) {
  line_location loc;
  bool from_loc = loc_pending;
  if (loc_pending) {
    loc = current;
    // In DEBUG_DWARF2 mode the .loc stays pending, so later instructions keep using `current`
    // instead of the assembler source line, and add_row drops the repeats.
    if (settings.debug_info_kind != DEBUG_DWARF2) loc_pending = false;
  } else if (settings.debug_info_kind == DEBUG_DWARF2) {
    loc = source_location();
  } else {
    return;
  }
  add_row(loc, size, from_loc);
  // These flags belong to one row only. `loc` was copied before, so the row just added still has
  // them.
  current.flags &= ~(LOC_BASIC_BLOCK | LOC_PROLOGUE_END | LOC_EPILOGUE_BEGIN);
}

void dwarf2_emit_label(asm_symbol* label) {
  // Only labels at code in the current section get a row, and only after `.loc_mark_labels 1`.
  if (!mark_labels || symbol_section_of(label) != now_seg || !section_is_code(now_seg)) return;
  line_location loc;
  bool from_loc = false;
  // Here the label takes the source position, and a pending .loc is left for the next instruction.
  // In other modes the label's row uses up the .loc.
  if (settings.debug_info_kind == DEBUG_DWARF2) {
    loc = source_location();
  } else {
    loc = current;
    from_loc = loc_pending;
    loc_pending = false;
  }
  loc.flags |= LOC_BASIC_BLOCK;
  current.flags &= ~(LOC_BASIC_BLOCK | LOC_PROLOGUE_END | LOC_EPILOGUE_BEGIN);
  add_row(loc, 0, from_loc);
}

void dwarf2_finish() {
  // A .loc with no code after it still gets its row, at the current end of the section.
  if (loc_pending) add_row(current, 0, true);
  zel_section* info = zel_get_section_by_name(stdoutput, ".debug_info");
  bool have_info = info && seg_info(info) && section_has_contents(info);
  // A compiler's unit that holds only data still names its line table (DW_AT_stmt_list
  // at offset 0): give it the header with the file table and no sequences.
  if (sections.empty() && !(have_info && files.size() > 1)) return;
  zel_section* old = now_seg;
  int32_t old_sub = now_subseg;
  std::vector<std::pair<zel_section*, std::pair<asm_symbol*, asm_symbol*>>> ranges;
  write_debug_line(&ranges);
  if (!have_info) {
    // .debug_aranges
    zel_section* ar = subsection_enter(".debug_aranges", 0);
    zel_set_section_flags(stdoutput, ar, SEC_READONLY | SEC_DEBUGGING);
    section_note_alignment(ar, 3);
    // The 12-byte header, 4 bytes of padding, 8 bytes for each range and 8 for the terminator,
    // less the length field itself. One range gives 12 + 4 + 8 + 8 - 4 = 28.
    uint32_t length = 12 + 4 + 8 * static_cast<uint32_t>(ranges.size()) + 8 - 4;
    expr_rec len{};
    len.op = op_constant;
    len.add_number = static_cast<int32_t>(length);
    out_expr(len, 4);
    out_byte(2), out_byte(0);
    zel_section* info_sec = section_lookup_or_create(".debug_info", false);
    zel_set_section_flags(stdoutput, info_sec, SEC_READONLY | SEC_DEBUGGING);
    out_expr(symbol_expression(section_symbol(info_sec)), 4);
    out_byte(4), out_byte(0);
    // Pads the header from 12 to 16 bytes, because the address and length pairs have to start at a
    // multiple of their own size, 8.
    for (int k = 0; k < 4; ++k) out_byte(0);
    for (auto& [sec, se] : ranges) {
      out_expr(symbol_expression(se.first), 4);
      out_expr(symbol_difference(se.second, se.first), 4);
    }
    for (int k = 0; k < 8; ++k) out_byte(0);
    // .debug_ranges, for code in several sections.
    zel_section* rg = nullptr;
    if (ranges.size() > 1) {
      rg = subsection_enter(".debug_ranges", 0);
      zel_set_section_flags(stdoutput, rg, SEC_READONLY | SEC_DEBUGGING);
      section_note_alignment(rg, 3);
      // A pair that starts with 0xffffffff selects a base address. The base here is 0, so the
      // pairs after it hold full addresses.
      for (int k = 0; k < 4; ++k) out_byte(0xff);
      for (int k = 0; k < 4; ++k) out_byte(0);
      for (auto& [sec, se] : ranges) {
        out_expr(symbol_expression(se.first), 4);
        out_expr(symbol_expression(se.second), 4);
      }
      for (int k = 0; k < 8; ++k) out_byte(0);
    }
    // .debug_abbrev
    zel_section* ab = subsection_enter(".debug_abbrev", 0);
    zel_set_section_flags(stdoutput, ab, SEC_READONLY | SEC_DEBUGGING);
    // Declares the one entry that .debug_info holds. The order and forms of the attributes here
    // fix what must be written there: low and high address for one section, or an offset into
    // .debug_ranges for several.
    out_byte(1), out_byte(0x11), out_byte(0);
    out_byte(0x10), out_byte(6);
    if (!rg) out_byte(0x11), out_byte(1), out_byte(0x12), out_byte(1);
    else out_byte(0x55), out_byte(6);
    out_byte(0x03), out_byte(8), out_byte(0x1b), out_byte(8), out_byte(0x25), out_byte(8), out_byte(0x13), out_byte(5);
    // The first two zeros end the attribute list and the third ends the table.
    out_byte(0), out_byte(0), out_byte(0);
    // .debug_info
    subsection_enter(".debug_info", 0);
    asm_symbol* end = symbol_temp_make();
    asm_symbol* after = symbol_temp_make();
    out_expr(symbol_difference(end, after), 4);
    symbol_set_here(after);
    out_byte(2), out_byte(0);
    out_expr(symbol_expression(section_symbol(ab)), 4);
    out_byte(4);
    out_byte(1);
    out_expr(symbol_expression(section_symbol(zel_get_section_by_name(stdoutput, ".debug_line"))), 4);
    if (!rg) {
      // Without existing .debug_info this point is reached only when some section has rows, so
      // ranges[0] exists.
      out_expr(symbol_expression(ranges[0].second.first), 4);
      out_expr(symbol_expression(ranges[0].second.second), 4);
    } else {
      out_expr(symbol_expression(section_symbol(rg)), 4);
    }
    std::string name;
    // The unit is named after file 1, with its directory put back in front; if there are no files,
    // the name is empty.
    if (files.size() > 1) {
      if (files[1].dir) name = std::string(debug_prefix_remap(dirs[files[1].dir].c_str())) + "/";
      name += files[1].name;
    }
    out_string(name);
    const char* cwd = cached_working_directory();
    // If the working directory cannot be found, an empty string is still written, since the
    // abbreviation promises one here.
    out_string(cwd ? debug_prefix_remap(cwd) : "");
    out_string(std::string("Ixo AS ") + IXO_PACKAGE_VERSION);
    out_byte(0x01), out_byte(0x80);
    symbol_set_here(end);
  }
  subsection_switch(old, old_sub);
}

// Writes nothing and uses the distance as it stands at the time of the call, so the size can be
// asked for again after addresses move.
uint32_t dwarf2_frag_size(frag* f) {
  uint32_t d = resolve_symbol_value(f->symbol);
  return dwarf2_line_advance(nullptr, f->offset, d, f->subtype != 0);
}

void dwarf2_convert_frag(frag* f) {
  uint32_t d = resolve_symbol_value(f->symbol);
  unsigned n = dwarf2_line_advance(nullptr, f->offset, d, f->subtype != 0);
  // emit_advance reserved the longest encoding, so the final one has to fit.
  kwel_assert(n <= f->variable_size);
  dwarf2_line_advance(f->literal() + f->fixed_size, f->offset, d, f->subtype != 0);
  // The encoded bytes join the fixed part and the frag becomes an ordinary fill, which no longer
  // needs the distance symbol.
  f->fixed_size += n;
  frag_make_fill(f);
  f->symbol = nullptr;
}
