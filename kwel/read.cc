#include "kwel/read.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kwel/cfi.h"
#include "kwel/cond.h"
#include "kwel/config/obj_elf.h"
#include "kwel/config/tc_i386.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/dwarf2.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/listing.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/scrub.h"
#include "kwel/stabs.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "support/safe_ctype.h"
#include "zel/zel.h"

char* input_pointer = nullptr;
char* input_limit = nullptr;
unsigned char name_char_class[256];
unsigned char end_of_statement_table[256];
asm_symbol* line_label = nullptr;
bool (*macro_try_call_hook)(char, const char*) = nullptr;
bool mri_pending_align = false;

namespace {

std::unordered_map<std::string_view, const directive_entry*> directives;
std::vector<std::string> include_dirs;

// The text of an #APP block up to its #NO_APP line, scrubbed and pushed as input.
void read_app_block() {
  bump_line_counters();
  char* start = input_pointer;
  char* end = strstr(start, "#NO_APP\n");
  std::string text;
  if (end && end < input_limit) {
    text.assign(start, end);
    input_pointer = end + 8;
  } else {
    text.assign(start, input_limit);
    input_pointer = input_limit;
  }
  input_scrub_include_sb(text, input_pointer, false);
  char* limit = input_scrub_next_buffer(&input_pointer);
  input_limit = limit;
}

// Directives that leave a pending MRI alignment for the next statement: byte data
// (which may make the count odd again), the conditionals, .globl and ignored ones.
bool keeps_mri_alignment(const directive_entry* e) {
  if ((e->handler == s_data_values || e->handler == s_space) && e->value == 1) return true;
  for (void (*h)(int) : {s_if, s_ifdef, s_ifc, s_ifeqs, s_else, s_endif, s_globl, s_ignore})
    if (e->handler == h) return true;
  return false;
}

// The pending MRI alignment: the location goes to the next even offset, and a label
// of this statement goes with it.
void mri_do_pending_alignment() {
  align_to(1, nullptr, 0, 0);
  mri_pending_align = false;
  if (line_label) symbol_set_here(line_label);
}

void skip_statement() {
  char* end = statement_end(input_pointer, false);
  input_pointer = end < input_limit ? end + 1 : input_limit;
}

}  // namespace

void reader_init() {
  memset(name_char_class, 0, sizeof name_char_class);
  for (int c = 0; c < 256; ++c) {
    if (ISALPHA(c) || c == '$' || c == '.' || c == '_' || c >= 0x80) name_char_class[c] = 3;
    else if (ISDIGIT(c)) name_char_class[c] = 1;
  }
  if (settings.mri) name_char_class[static_cast<unsigned char>('?')] = 3;
  memset(end_of_statement_table, 0, sizeof end_of_statement_table);
  end_of_statement_table[0] = 1;
  end_of_statement_table[static_cast<unsigned char>('\n')] = 1;
  end_of_statement_table[static_cast<unsigned char>(';')] = 1;
  directives.reserve(1021);
  directive_table_add(md_pseudo_table, "md", false);
  directive_table_add(obj_pseudo_table, "obj", true);
  directive_table_add(dwarf2_directive_table, "obj", true);
  directive_table_add(stabs_directive_table, "obj", true);
  directive_table_add(standard_pseudo_table, "standard", true);
  directive_table_add(cfi_directive_table, "cfi", true);
}

void directive_table_add(const directive_entry* table, const char* title, bool override_ok) {
  for (const directive_entry* e = table; e && e->name; ++e) {
    auto [it, inserted] = directives.emplace(std::string_view(e->name), e);
    if (!inserted && !override_ok) report_fatal("error constructing %s pseudo-op table: %s", title, "exists");
  }
}

bool directive_exists(const char* name) {
  auto it = directives.find(std::string_view(name));
  return it != directives.end() && it->second->handler;
}

void demand_empty_rest_of_line() {
  skip_blank();
  if (is_end_of_statement(*input_pointer)) {
    ++input_pointer;
  } else {
    unsigned char c = static_cast<unsigned char>(*input_pointer);
    if (ISPRINT(c)) report_error("junk at end of line, first unrecognized character is `%c'", c);
    else report_error("junk at end of line, first unrecognized character valued 0x%x", c);
    ignore_rest_of_line();
  }
}

void ignore_rest_of_line() {
  while (input_pointer < input_limit && !is_end_of_statement(*input_pointer)) ++input_pointer;
  if (input_pointer < input_limit) ++input_pointer;
}

void s_ignore(int) { ignore_rest_of_line(); }

char* mri_comment_begin(char* saved) {
  kwel_assert(settings.mri);
  char* s = input_pointer;
  bool in_string = false;
  for (;; ++s) {
    char c = *s;
    if (c == 0 || c == '\n') break;
    if (in_string) {
      if (c == '\\' && s[1] != 0 && s[1] != '\n') {
        ++s;
      } else if (c == '"') {
        in_string = false;
        // The scrubber drops the blank after a string in the operands: a word right
        // after the closing quote is the comment field.
        if (is_part_of_name(s[1])) {
          ++s;
          break;
        }
      }
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == ' ' || c == '\t' || is_end_of_statement(c)) break;
  }
  *saved = *s;
  *s = 0;
  return s;
}

void mri_comment_end(char* position, char saved) {
  kwel_assert(settings.mri);
  *position = saved;
  input_pointer = position;
  while (!is_end_of_statement(*input_pointer)) ++input_pointer;
}

ixo::mri_comment_scope::mri_comment_scope() {
  if (settings.mri) position_ = mri_comment_begin(&saved_);
}

ixo::mri_comment_scope::~mri_comment_scope() {
  if (position_) mri_comment_end(position_, saved_);
}

ixo::input_redirect::input_redirect(char* text) : input_redirect(text, text + strlen(text)) {}

ixo::input_redirect::input_redirect(char* text, char* limit)
    : saved_pointer_(input_pointer), saved_limit_(input_limit) {
  input_pointer = text;
  input_limit = limit;
}

ixo::input_redirect::~input_redirect() {
  input_pointer = saved_pointer_;
  input_limit = saved_limit_;
}

bool at_end_of_statement() {
  skip_blank();
  return is_end_of_statement(*input_pointer);
}

char* statement_end(char* s, bool mri_quotes) {
  bool in_string = false;
  char quote = 0;
  bool escaped = false;
  for (;; ++s) {
    char c = *s;
    if (c == 0 || c == '\n') {
      if (in_string) report_warning("missing closing `%c'", quote);
      if (escaped) report_warning("stray `\\'");
      return s;
    }
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (in_string) {
      if (c == quote) in_string = false;
      continue;
    }
    if (c == '"' || (mri_quotes && c == '\'')) {
      in_string = true;
      quote = c;
      continue;
    }
    if (is_end_of_statement(c)) return s;
  }
}

void include_path_add(const char* directory) {
  if (include_dirs.empty()) include_dirs.push_back(".");
  include_dirs.push_back(directory);
}

const std::vector<std::string>& include_path() { return include_dirs; }

void include_file_here(const char* name) {
  input_scrub_include_file(name, input_pointer);
  input_limit = input_scrub_next_buffer(&input_pointer);
}

int32_t absolute_expression_into(expr_rec* e) {
  expression(e);
  if (e->op != op_constant) {
    if (e->op != op_absent) report_error("bad or irreducible absolute expression");
    e->add_number = 0;
  }
  return e->add_number;
}

int32_t absolute_expression() {
  expr_rec e;
  return absolute_expression_into(&e);
}

zel_section* get_known_segmented_expression(expr_rec* e) {
  zel_section* seg = expression(e);
  if (e->op == op_illegal || e->op == op_absent || e->op == op_big || seg == reg_section) {
    report_error("expected address expression");
    *e = expr_rec{};
    e->op = op_constant;
    return &zel_abs_section;
  }
  if (seg == &zel_und_section) {
    if (e->add_symbol && symbol_section_of(e->add_symbol) != expr_section)
      report_warning("symbol \"%s\" undefined; zero assumed", symbol_name_of(e->add_symbol));
    else
      report_warning("some symbol undefined; zero assumed");
    *e = expr_rec{};
    e->op = op_constant;
    return &zel_abs_section;
  }
  return seg;
}

bool linefile_number(int32_t* number) {
  skip_blank();
  if (!ISDIGIT(*input_pointer)) return false;
  *number = absolute_expression();
  return true;
}

int string_next_char() {
  if (input_pointer >= input_limit) {
    report_warning("unterminated string; newline inserted");
    return 256;
  }
  int c = static_cast<unsigned char>(*input_pointer++);
  switch (c) {
    case '"': return 256;
    case '\n':
      report_warning("unterminated string; newline inserted");
      bump_line_counters();
      return '\n';
    case '\\': {
      if (input_pointer >= input_limit) return '\\';
      c = static_cast<unsigned char>(*input_pointer++);
      switch (c) {
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        case 'x':
        case 'X': {
          int v = 0;
          while (ISXDIGIT(*input_pointer)) {
            char d = *input_pointer++;
            v = v * 16 + (ISDIGIT(d) ? d - '0' : (d | 0x20) - 'a' + 10);
          }
          return v & 0xff;
        }
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
          int v = c - '0';
          for (int i = 1; i < 3 && ISDIGIT(*input_pointer); ++i) v = v * 8 + (*input_pointer++ - '0');
          return v & 0xff;
        }
        case '\n':
          report_warning("unterminated string; newline inserted");
          bump_line_counters();
          return '\n';
        default: return c;
      }
    }
    default: return c;
  }
}

char* string_copy_operand(int* length) {
  skip_blank();
  if (*input_pointer != '"') {
    report_error("missing string");
    ignore_rest_of_line();
    *length = 0;
    return nullptr;
  }
  ++input_pointer;
  std::string s;
  int c;
  while ((c = string_next_char()) != 256) s += static_cast<char>(c);
  *length = static_cast<int>(s.size());
  return notes_strdup(s);
}

char* string_copy_operand_nonul(int* length) {
  char* s = string_copy_operand(length);
  if (s && strlen(s) != static_cast<size_t>(*length)) {
    report_error("this string may not contain '\\0'");
    *length = 0;
    return nullptr;
  }
  return s;
}

char* read_symbol_name() {
  skip_blank();
  char* start = input_pointer;
  char end = read_symbol_name_end();
  if (input_pointer == start) {
    *input_pointer = end;
    report_error("expected symbol name");
    ignore_rest_of_line();
    return nullptr;
  }
  char* name = notes_strdup(start);
  *input_pointer = end;
  return name;
}

void line_debug_hook() { stabs_line(); }

void assemble_source_file(const char* name) {
  input_pointer = input_scrub_new_file(name);
  dependency_register(name);
  listing_set_file(name);
  stabs_file_start(name);
  for (;;) {
    char* limit = input_scrub_next_buffer(&input_pointer);
    if (!limit) break;
    input_limit = limit;
    while (input_pointer && input_pointer < input_limit) {
      if (is_end_of_statement(input_pointer[-1])) {
        line_label = nullptr;
        if (input_pointer[-1] == '\n') bump_line_counters();
      }
      while (*input_pointer == ' ' || *input_pointer == '\t' || *input_pointer == '\f') ++input_pointer;
      if (settings.listing_bits) {
        if ((settings.listing_bits & LISTING_MACEXP) && macro_nesting_level() > 0) {
          std::string text(static_cast<size_t>(macro_nesting_level()), '>');
          char* end = statement_end(input_pointer, false);
          text += " " + std::string(input_pointer, end);
          listing_newline(text.c_str());
        } else {
          listing_newline(nullptr);
        }
      }
      char c = *input_pointer++;
      if (is_name_beginner(c) || c == '\001') {
        --input_pointer;
        if (cond_ignoring_input()) {
          skip_statement();
          continue;
        }
        char* name = input_pointer;
        char d = read_symbol_name_end();
        if (d == ':') {
          line_label = label_define(name);
          *input_pointer = ':';
          ++input_pointer;
          if (*input_pointer == ' ') ++input_pointer;
          continue;
        }
        if ((d == '=' && input_pointer[1] == '=') ||
            ((d == ' ' || d == '\t') && input_pointer[1] == '=' && input_pointer[2] == '=')) {
          std::string target(name);
          *input_pointer = d;
          equals_statement(target.data(), -1);
          if (!settings.mri) demand_empty_rest_of_line();
          continue;
        }
        if (d == '=' || ((d == ' ' || d == '\t') && input_pointer[1] == '=')) {
          std::string target(name);
          *input_pointer = d;
          equals_statement(target.data(), 1);
          if (!settings.mri) demand_empty_rest_of_line();
          continue;
        }
        for (char* p = name; *p; ++p) *p = static_cast<char>(TOLOWER(*p));
        if (name[0] == '.') {
          auto it = directives.find(std::string_view(name + 1));
          const directive_entry* e = it == directives.end() ? nullptr : it->second;
          std::string shown(name);
          *input_pointer = d;
          if (e && e->handler) {
            if (settings.mri && mri_pending_align && !keeps_mri_alignment(e)) mri_do_pending_alignment();
            if (d == ' ' || d == '\t') ++input_pointer;
            e->handler(e->value);
            if (e->handler == s_end) {
              input_scrub_close();
              return;
            }
          } else {
            if (macro_try_call_hook && macro_try_call_hook(d, shown.c_str())) continue;
            ignore_rest_of_line();
            report_error("unknown pseudo-op: `%s'", shown.c_str());
          }
          continue;
        }
        std::string mnemonic(name);
        *input_pointer = d;
        if (macro_try_call_hook && macro_try_call_hook(d, mnemonic.c_str())) continue;
        char* end = statement_end(input_pointer, false);
        char saved = *end;
        *end = 0;
        line_debug_hook();
        if (settings.mri && mri_pending_align) mri_do_pending_alignment();
        md_assemble(name);
        *end = saved;
        input_pointer = end < input_limit ? end + 1 : input_limit;
        continue;
      }
      if (is_end_of_statement(c)) continue;
      if (ISDIGIT(c)) {
        if (cond_ignoring_input()) {
          --input_pointer;
          skip_statement();
          continue;
        }
        char* start = input_pointer - 1;
        // An absurdly long number stops growing instead of overflowing.
        long n = c - '0';
        while (ISDIGIT(*input_pointer)) {
          long d = *input_pointer++ - '0';
          n = n > (LONG_MAX - d) / 10 ? LONG_MAX : n * 10 + d;
        }
        if (*input_pointer == ':') {
          fb_label_bump(n);
          line_label = label_define(fb_label_name(n, 0));
          ++input_pointer;
          if (*input_pointer == ' ') ++input_pointer;
          continue;
        }
        input_pointer = start + 1;
      }
      if (c == '#' || c == '/') {
        if (strncmp(input_pointer, "APP\n", 4) == 0) {
          input_pointer += 4;
          read_app_block();
          continue;
        }
        ignore_rest_of_line();
        continue;
      }
      if (cond_ignoring_input()) {
        --input_pointer;
        skip_statement();
        continue;
      }
      --input_pointer;
      demand_empty_rest_of_line();
    }
  }
  input_scrub_close();
}
