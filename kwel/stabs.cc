/*
 * Builds stabs debugging tables: 12-byte entries in one section and their strings in a companion
 * section whose name adds "str". The directives written in the source and the entries generated
 * for files, lines and functions share one path, since the generators compose directive text and
 * run it through the same handlers. Statics remember the last file and line, to leave out repeats,
 * and the open function's label, to which line addresses are relative. Each entry section begins
 * with a header entry that stabs_finish completes, so it must run after the last entry is out.
 */
#include "kwel/listing.h"
#include "kwel/stabs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kwel/config/obj_elf.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/emit.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

enum : int { N_FUN = 0x24, N_SLINE = 0x44, N_SO = 0x64, N_SOL = 0x84 };

std::vector<std::string> entry_sections;
std::string last_file;
unsigned file_labels = 0, line_labels = 0;
const char* last_line_file = nullptr;
unsigned last_line = 0;
bool have_last_line = false;
// The open function's start label (empty when none), whether the void type entry
// is out, and the end-label counter.
std::string func_label;
bool void_type_written = false;
unsigned endfunc_labels = 0;

// Writes the low n bytes of v, least significant first; n may be at most 4.
void out_word(uint32_t v, unsigned n) {
  for (unsigned k = 0; k < n; ++k) out_byte(static_cast<int>(v >> (8 * k)));
}

// Appends a string to the string section; its offset, 0 for the empty string.
uint32_t string_add(const std::string& text, const std::string& strsect) {
  if (text.empty()) return 0;
  zel_section* old = now_seg;
  int32_t sub = now_subseg;
  zel_section* s = subsection_enter(notes_strdup(strsect), 0);
  // On first use the section gets its flags and a leading NUL, so that offset 0 reads as the empty
  // string and real strings start at 1.
  if (frag_current_offset() == 0 && s->flags == 0) {
    zel_set_section_flags(stdoutput, s, SEC_READONLY | SEC_DEBUGGING);
    out_byte(0);
  }
  uint32_t offset = 0;
  // The offset is the section's whole size before the text goes in, summed over its chains and
  // frags. Equal strings are not shared; each call appends a new copy.
  for (frchain* c = seg_info(s)->chains; c; c = c->next)
    for (frag* f = c->root; f; f = f->next) offset += f->fixed_size;
  for (char c : text) out_byte(c);
  out_byte(0);
  subsection_switch(old, sub);
  return offset;
}

// Makes the entry section current and leaves it so; the caller switches back. The SECINFO_STABS
// flag lets the header be written, and the name be listed for stabs_finish, just once per section.
void stab_section_start(const std::string& name, const std::string& strsect) {
  zel_section* s = subsection_enter(notes_strdup(name), 0);
  if (seg_info(s)->flags & SECINFO_STABS) return;
  seg_info(s)->flags |= SECINFO_STABS;
  zel_set_section_flags(stdoutput, s, SEC_READONLY | SEC_RELOC | SEC_DEBUGGING);
  section_note_alignment(s, 2);
  entry_sections.push_back(name);
  // The first entry names the source file at string offset 1; its count and the string
  // table's size are filled in at the end.
  std::string file = input_physical_file() ? input_physical_file() : "";
  uint32_t first = string_add(file.empty() ? std::string(1, '\0') : file, strsect);
  // Offset 1 holds only if nothing was put in the string section before this header.
  if (first != 1 && !file.empty()) kwel_abort();
  out_word(first, 4);
  out_word(0, 4);
  out_word(0, 4);
}

// type: 's', 'n' or 'd'.
void stab_entry(int what, const std::string& sect, const std::string& strsect) {
  std::string text;
  if (what == 's') {
    skip_blank();
    int length;
    char* s = string_copy_operand(&length);
    if (!s) return;
    text.assign(s, static_cast<size_t>(length));
    skip_blank();
    if (*input_pointer != ',') {
      report_warning(".stab%c: missing comma", what);
      ignore_rest_of_line();
      return;
    }
    ++input_pointer;
  }
  int32_t fields[3];
  for (int k = 0; k < 3; ++k) {
    fields[k] = absolute_expression();
    skip_blank();
    bool last = k == 2;
    // The third field of .stabd ends the statement, so no comma is wanted after it; the other
    // forms have a value expression still to be read.
    if (!last || what != 'd') {
      if (*input_pointer != ',') {
        report_warning(".stab%c: missing comma", what);
        ignore_rest_of_line();
        return;
      }
      ++input_pointer;
      skip_blank();
    }
  }
  // The range takes in both signed and unsigned 16-bit values. A larger one only draws the warning
  // and is then cut: 70000 is 0x11170 and is stored as 0x1170.
  if (fields[2] > 0xffff || fields[2] < -0x8000)
    report_warning(".stab%c: description field '%x' too big, try a different debug format", what,
                   static_cast<unsigned>(fields[2]));
  if (fields[0] == N_SLINE) listing_source_line(static_cast<unsigned>(fields[2]));
  if ((fields[0] == N_SO || fields[0] == N_SOL) && !text.empty()) listing_source_file(text.c_str());
  // The operand errors above return before this point, so they never leave the assembler in the
  // wrong section.
  zel_section* old = now_seg;
  int32_t sub = now_subseg;
  // Must be taken before the section changes: .stabd records the place in the code, not in the
  // table.
  asm_symbol* here = symbol_temp_here();
  stab_section_start(sect, strsect);
  uint32_t offset = string_add(text, strsect);
  out_word(offset, 4);
  out_byte(fields[0]);
  out_byte(fields[1]);
  out_word(static_cast<uint32_t>(fields[2]), 2);
  expr_rec value{};
  if (what == 'd') {
    value.op = op_symbol;
    value.add_symbol = here;
    emit_expr(&value, 4);
  } else {
    expression(&value);
    emit_expr(&value, 4);
  }
  subsection_switch(old, sub);
  demand_empty_rest_of_line();
}

void s_stab(int what) { stab_entry(what, ".stab", ".stabstr"); }

void s_xstab(int) {
  skip_blank();
  int length;
  char* name = string_copy_operand(&length);
  if (!name) return;
  skip_blank();
  if (*input_pointer != ',') {
    report_error("comma missing in .xstabs");
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  stab_entry('s', name, std::string(name) + "str");
}

// Runs a generated directive text through the parser.
void run_generated(void (*handler)(int), int value, const std::string& text) {
  std::string buf = text + "\n";
  ixo::input_redirect generated(buf.data(), buf.data() + buf.size());
  handler(value);
}

void file_entry(const std::string& name, int type) {
  if (name == last_file) return;
  std::string quoted;
  for (char c : name) {
    // The name is parsed again as a quoted string, so a backslash must be doubled to survive.
    if (c == '\\') quoted += '\\';
    quoted += c;
  }
  char label[32];
  // An octal escape stops after three digits, so the F stays a letter; written as a hex escape it
  // would become part of the number.
  snprintf(label, sizeof label, "L0\001F%u", ++file_labels);
  run_generated(s_stab, 's', "\"" + quoted + "\"," + std::to_string(type) + ",0,0," + label);
  // The entry refers to the label ahead of its definition. By now stab_entry has switched back, so
  // the label lands in the code section and not in the table.
  label_define(label);
  last_file = name;
}

}  // namespace

const directive_entry stabs_directive_table[] = {
    {"stabs", s_stab, 's'},
    {"stabn", s_stab, 'n'},
    {"stabd", s_stab, 'd'},
    {"xstabs", s_xstab, 's'},
    {nullptr, nullptr, 0},
};

// The name left in last_file also spares stabs_line an N_SOL entry while lines still come from
// that same file.
void stabs_file_start(const char* name) {
  if (settings.debug_info_kind != DEBUG_STABS) return;
  if (settings.stabs_extensions) {
    const char* cwd = cached_working_directory();
    if (cwd) file_entry(std::string(debug_prefix_remap(cwd)) + "/", N_SO);
  }
  file_entry(*name ? name : "{standard input}", N_SO);
}

void stabs_line() {
  if (settings.debug_info_kind != DEBUG_STABS) return;
  const char* file;
  unsigned line;
  input_where(&file, &line);
  // Files are compared by address here; file_entry compares the text, so an equal name at another
  // address adds no second file entry.
  if (have_last_line && file == last_line_file && line == last_line) return;
  have_last_line = true;
  last_line_file = file;
  last_line = line;
  if (file) file_entry(file, N_SOL);
  char label[32];
  snprintf(label, sizeof label, "L0\001L%u", ++line_labels);
  std::string value = label;
  if (!func_label.empty()) value += "-" + func_label;
  run_generated(s_stab, 'n', std::to_string(N_SLINE) + ",0," + std::to_string(line) + "," + value);
  label_define(label);
}

void stabs_func(const std::string& name, const std::string& label) {
  // The type 1 defined here is the one ":F1" below refers to, so it has to come first.
  if (!void_type_written) {
    void_type_written = true;
    run_generated(s_stab, 's', "\"void:t1=1\",128,0,0,0");
  }
  const char* file;
  unsigned line;
  input_where(&file, &line);
  run_generated(s_stab, 's',
                "\"" + name + ":F1\"," + std::to_string(N_FUN) + ",0," + std::to_string(line + 1) + "," + label);
  func_label = label;
}

void stabs_endfunc(const std::string&, const std::string& label) {
  char end[32];
  snprintf(end, sizeof end, "L0\001endfunc%u", ++endfunc_labels);
  label_define(end);
  // An N_FUN entry with an empty name closes the function, and its value, end label minus start
  // label, is the function's size.
  run_generated(s_stab, 's', "\"\"," + std::to_string(N_FUN) + ",0,0," + std::string(end) + "-" + label);
  func_label.clear();
}

void stabs_finish() {
  for (const std::string& name : entry_sections) {
    zel_section* s = zel_get_section_by_name(stdoutput, name.c_str());
    zel_section* str = zel_get_section_by_name(stdoutput, (name + "str").c_str());
    section_info* info = seg_info(s);
    uint32_t size = 0;
    for (frchain* c = info->chains; c; c = c->next)
      for (frag* f = c->root; f; f = f->next) size += f->fixed_size;
    uint32_t strsize = 0;
    if (str)
      for (frchain* c = seg_info(str)->chains; c; c = c->next)
        for (frag* f = c->root; f; f = f->next) strsize += f->fixed_size;
    uint8_t* first = info->chains->root->literal();
    // The header itself is not counted: 36 bytes are three entries, giving 2. The count goes into
    // the header's description field at bytes 6 and 7, which hold its low 16 bits, and the string
    // size into the value field at bytes 8 to 11.
    uint32_t count = size / 12 - 1;
    first[6] = static_cast<uint8_t>(count);
    first[7] = static_cast<uint8_t>(count >> 8);
    for (int k = 0; k < 4; ++k) first[8 + k] = static_cast<uint8_t>(strsize >> (8 * k));
  }
}
