// The map file. Names take a 16-character column: a longer one ends its line and the
// address starts on the next, indented. `map_dot` follows the location counter through
// the listing, so that assignments to "." and sections that are not part of the output
// print where they stand.
#include "vinder/map.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vinder/config.h"
#include "vinder/link_pass.h"
#include "vinder/messages.h"
#include "vinder/script/regions.h"
#include "vinder/script/tokens.h"
#include "zel/flags.h"
#include "zel/reloc.h"

namespace {

constexpr int kNameColumn = 16;

zel_vma map_dot;
// The symbols defined in each input section, in hash-table order.
std::unordered_map<const zel_section*, std::vector<zel_link_hash_entry*>> section_symbols;
// Set by the first common symbol listed and not cleared again, so the heading appears at most once
// in a run.
bool common_header_printed;

FILE* map() { return config.map_stream; }

// Writes nothing when `at` has already reached `column`, so a caller that needs a gap must end the
// line first and pass 0.
void pad_to(int column, int at) {
  for (; at < column; ++at) map_space();
}

// Prints a name and pads to the name column (a too long one gets a line of its own).
void print_name_column(const char* prefix, const char* name, size_t longest) {
  int width = fprintf(map(), "%s%s", prefix, name);
  // The limit counts the name without its prefix. With the prefix " " and a limit of 13, a
  // 13-character name is 14 wide and gets 2 spaces, while a 14-character name gets its own line
  // and the next text starts after 16 spaces.
  if (std::strlen(name) > longest) {
    map_newline();
    width = 0;
  }
  pad_to(kNameColumn, width);
}

bool defined(const zel_link_hash_entry* h) {
  return h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined;
}

// Run once over the whole hash table before the statements are printed, so that
// print_input_section can look up a section's symbols instead of walking the table for each
// section.
bool collect_symbol(zel_link_hash_entry* h, void*) {
  if (defined(h) && h->u.def.section) section_symbols[h->u.def.section].push_back(h);
  return true;
}

// A section counts only when its output section is owned by the output file itself; one with no
// output section, or one mapped to a section with another owner, is treated as discarded.
bool belongs_to_output(const zel_section* s) {
  return s->output_section && s->output_section->owner == output_zel;
}

// Needs a section that has an output section, which print_input_section checks before it gets
// here. A value of 0x10 in a section at offset 0x200 of an output section at 0x8000 prints as
// 0x00008210.
void print_symbol(zel_link_hash_entry* h, const zel_section* s) {
  if (!defined(h) || h->u.def.section != s) return;
  pad_to(kNameColumn, 0);
  map_printf("0x%V   ", h->u.def.value + s->output_offset + s->output_section->vma);
  map_printf("             %T\n", h->root.string);
}

// A section outside the output is shown at the current map_dot with size 0 and leaves map_dot
// alone; one inside shows its final address and moves map_dot to its end.
void print_input_section(zel_section* s) {
  print_name_column(" ", s->name, 13);
  zel_vma address = map_dot, size = 0;
  if (belongs_to_output(s)) {
    address = s->output_section->vma + s->output_offset;
    // Section sizes are in octets and addresses may count larger units: with a shift of 1, 0x20
    // octets advance the address by 0x10.
    size = s->size >> octets_shift;
  }
  map_printf("0x%V %W %B\n", address, size, s->owner);
  if (s->prior_size != 0 && s->prior_size != s->size) {
    // Column 27 is the name column (16), the ten characters of "0x%V" and a space, which puts the
    // old size right under the new one.
    pad_to(27, 0);
    map_printf("%W (size before relaxing)\n", s->prior_size);
  }
  if (!belongs_to_output(s)) return;
  auto it = section_symbols.find(s);
  if (it != section_symbols.end())
    for (zel_link_hash_entry* h : it->second) print_symbol(h, s);
  map_dot = address + size;
}

// Whether evaluating `tree` reads `name` (then the map shows the symbol's value instead of
// recomputing an assignment like x = x + 1).
bool expr_refers_to(const char* name, const etree_type* tree) {
  // An absent operand reads nothing, so the recursive calls below need no null checks of their
  // own.
  if (!tree) return false;
  switch (tree->type.node_class) {
    case etree_name: return std::strcmp(tree->name.name, name) == 0;
    case etree_value: return tree->value.str && std::strcmp(tree->value.str, name) == 0;
    case etree_assign:
    case etree_provide:
    case etree_provided:
      return std::strcmp(tree->assign.dst, name) == 0 || expr_refers_to(name, tree->assign.src);
    case etree_binary:
      return expr_refers_to(name, tree->binary.lhs) || expr_refers_to(name, tree->binary.rhs);
    case etree_unary: return expr_refers_to(name, tree->unary.child);
    case etree_trinary:
      return expr_refers_to(name, tree->trinary.lhs) || expr_refers_to(name, tree->trinary.rhs);
    default: return false;
  }
}

// Assignments outside an output section, or in one that was given no section, are evaluated
// against the absolute section.
zel_section* output_file_section(lang_output_section_statement_type* os) {
  return os && os->zel_section_ ? os->zel_section_ : &zel_abs_section;
}

// Evaluates the expression again with map_dot as the location counter, so the statements before it
// must have been printed already. Three forms result: a plain address when recomputed, a bracketed
// one when read from the symbol table, and *undef* when there is no valid value.
void print_assignment(lang_assignment_statement_type* a, lang_output_section_statement_type* os) {
  pad_to(kNameColumn, 0);
  etree_type* exp = a->exp;
  etree_type* tree;
  bool is_dot = false, recompute = true;
  // An assertion has no destination: is_dot stays false and recompute stays true, so the symbol
  // lookup below, which reads assign.dst, is not reached for it.
  if (exp->type.node_class == etree_assert) {
    tree = exp->assert_s.child;
  } else {
    tree = exp->assign.src;
    is_dot = std::strcmp(exp->assign.dst, ".") == 0;
    // The symbol table already holds the final value: for x = x + 1 ending at 5, evaluating again
    // would show 6. An assignment to "." is exempt, because map_dot still has the value from
    // before it.
    if (!is_dot) recompute = !expr_refers_to(exp->assign.dst, tree);
  }
  zel_section* section = output_file_section(os);
  // Evaluation gets the address of a copy, so map_dot changes only through the explicit assignment
  // below.
  zel_vma location = map_dot;
  expr_evaluate_at(tree, section, &location);
  if (!expld.result.valid_p) {
    map_printf("*undef*   ");
  } else if (recompute) {
    // The result is relative to its section: 0x100 in a section at 0x8000 gives 0x8100, which also
    // becomes map_dot if the destination is ".".
    zel_vma value = expld.result.value + (expld.result.section ? expld.result.section->vma : 0);
    map_printf("0x%V", value);
    if (is_dot) map_dot = value;
  } else {
    zel_link_hash_entry* h =
        zel_link_hash_lookup(link_info.hash, exp->assign.dst, false, false, true);
    if (h && defined(h)) {
      zel_section* s = h->u.def.section;
      // A symbol whose section has no output section is shown relative to that section's own vma.
      zel_vma base = s->output_section ? s->output_section->vma + s->output_offset : s->vma;
      map_printf("[0x%V]", h->u.def.value + base);
    } else {
      map_printf("[unresolved]");
    }
  }
  map_printf("                ");
  expr_print_tree(exp);
  map_newline();
}

void print_wild(lang_wild_statement_type* w) {
  map_space();
  if (w->filenames_sorted) map_printf("SORT(");
  map_printf("%s", w->filename ? w->filename : "*");
  if (w->filenames_sorted) map_printf(")");
  map_printf("(");
  for (wildcard_list* sec = w->section_list; sec; sec = sec->next) {
    if (sec->spec.sorted != sort_none) map_printf("SORT(");
    if (name_list* ex = sec->spec.exclude_name_list) {
      map_printf("EXCLUDE_FILE(%s", ex->name);
      for (ex = ex->next; ex; ex = ex->next) map_printf(" %s", ex->name);
      map_printf(") ");
    }
    map_printf("%s", sec->spec.name ? sec->spec.name : "*");
    if (sec->spec.sorted != sort_none) map_printf(")");
    if (sec->next) map_space();
  }
  map_printf(")");
  map_newline();
}

// The keyword's token fixes the size, and a token not listed here aborts the link. A LONG at 0x100
// leaves map_dot at 0x104 when octets_shift is 0 and at 0x102 when it is 1.
void print_data(lang_data_statement_type* d) {
  pad_to(kNameColumn, 0);
  zel_vma address = d->output_offset + d->output_section->vma;
  zel_size_type size;
  const char* name;
  switch (d->type) {
    case QUAD: size = 8, name = "QUAD"; break;
    case SQUAD: size = 8, name = "SQUAD"; break;
    case LONG: size = 4, name = "LONG"; break;
    case SHORT: size = 2, name = "SHORT"; break;
    case BYTE: size = 1, name = "BYTE"; break;
    default: VINDER_ABORT();
  }
  map_printf("0x%V %W %s 0x%v", address, size, name, d->value);
  // A literal constant would only repeat the value just printed, so the expression is added only
  // when it had to be computed.
  if (d->exp->type.node_class != etree_value) {
    map_space();
    expr_print_tree(d->exp);
  }
  map_newline();
  map_dot = address + (size >> octets_shift);
}

// The relocation is against a symbol when it has a name and otherwise against a section, which
// must then be set.
void print_reloc(lang_reloc_statement_type* r) {
  pad_to(kNameColumn, 0);
  zel_vma address = r->output_offset + r->output_section->vma;
  zel_size_type size = zel_get_reloc_size(r->howto);
  map_printf("0x%V %W RELOC %s ", address, size, r->howto->name);
  if (r->name) map_printf("%s+", r->name);
  else map_printf("%s+", r->section->name);
  expr_print_tree(r->addend_exp);
  map_newline();
  map_dot = address + (size >> octets_shift);
}

void print_padding(lang_padding_statement_type* p) {
  int width = fprintf(map(), " *fill*");
  pad_to(kNameColumn, width);
  zel_vma address = p->output_offset + p->output_section->vma;
  // The fill pattern is printed once, not repeated over the size; with no pattern the line ends
  // after the size.
  map_printf("0x%V %W ", address, p->size >> octets_shift);
  if (p->fill)
    for (uint32_t i = 0; i < p->fill->size; ++i) std::fprintf(map(), "%02x", p->fill->data[i]);
  map_newline();
  map_dot = address + (p->size >> octets_shift);
}

void print_output_section(lang_output_section_statement_type* os) {
  // The absolute section is the context lang_print_map passes for top-level statements; it gets no
  // heading, and map_dot carries on through its children.
  if (os == abs_output_section) {
    map_print_statements(os->children.head, os);
    return;
  }
  // The leading newline is in fprintf's count but takes no column: for ".text" it returns 6, the
  // width is 5, and 11 spaces follow.
  int width = fprintf(map(), "\n%s", os->name) - 1;
  if (zel_section* s = os->zel_section_) {
    // The listing restarts at the section's own address whatever came before. A statement with no
    // section behind it prints only its name and lets map_dot run on.
    map_dot = s->vma;
    if (std::strlen(os->name) > 14) {
      map_newline();
      width = 0;
    }
    pad_to(kNameColumn, width);
    map_printf("0x%V %W", s->vma, s->size >> octets_shift);
    if (s->vma != s->lma) map_printf(" load address 0x%V", s->lma);
  }
  map_newline();
  map_print_statements(os->children.head, os);
}

// Statements with children recurse through map_print_statements. Wildcards, groups and
// constructors pass `os` on unchanged, so an assignment inside them is still evaluated against the
// enclosing output section.
void print_statement(lang_statement_union_type* s, lang_output_section_statement_type* os) {
  switch (s->header.type) {
    case lang_output_section_statement_enum: print_output_section(&s->output_section_statement); break;
    case lang_assignment_statement_enum: print_assignment(&s->assignment_statement, os); break;
    case lang_input_statement_enum:
      if (s->input_statement.filename) map_printf("LOAD %s\n", s->input_statement.filename);
      break;
    case lang_address_statement_enum:
      map_printf("Address of section %s set to ", s->address_statement.section_name);
      expr_print_tree(s->address_statement.address);
      map_newline();
      break;
    case lang_wild_statement_enum:
      print_wild(&s->wild_statement);
      map_print_statements(s->wild_statement.children.head, os);
      break;
    case lang_input_section_enum: print_input_section(s->input_section.section); break;
    case lang_object_symbols_statement_enum: map_printf(" CREATE_OBJECT_SYMBOLS\n"); break;
    case lang_fill_statement_enum:
      map_printf(" FILL mask 0x");
      for (uint32_t i = 0; i < s->fill_statement.fill->size; ++i)
        std::fprintf(map(), "%02x", s->fill_statement.fill->data[i]);
      map_newline();
      break;
    case lang_data_statement_enum: print_data(&s->data_statement); break;
    case lang_reloc_statement_enum: print_reloc(&s->reloc_statement); break;
    case lang_target_statement_enum: map_printf("TARGET(%s)\n", s->target_statement.target); break;
    case lang_output_statement_enum:
      map_printf("OUTPUT(%s", s->output_statement.name);
      if (output_target) map_printf(" %s", output_target);
      map_printf(")\n");
      break;
    case lang_padding_statement_enum: print_padding(&s->padding_statement); break;
    case lang_group_statement_enum:
      map_printf("START GROUP\n");
      map_print_statements(s->group_statement.children.head, os);
      map_printf("END GROUP\n");
      break;
    case lang_constructors_statement_enum:
      if (!constructor_list.head) break;
      map_printf(constructors_sorted ? " SORT (CONSTRUCTORS)\n" : " CONSTRUCTORS\n");
      map_print_statements(constructor_list.head, os);
      break;
    default:
      // The type number goes to the map before the abort, so a statement kind added to the tree
      // needs a case here.
      map_printf("Fail with %d\n", static_cast<int>(s->header.type));
      VINDER_ABORT();
  }
}

void print_discarded_sections() {
  bool header = false;
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next) {
    lang_input_statement_type* entry = &f->input_statement;
    zel* file = entry->the_zel;
    // Shared libraries and files read just for their symbols do not put their sections in the
    // output, so listing those as discarded would mislead.
    if (!file || (file->flags & DYNAMIC) || entry->just_syms_flag) continue;
    for (zel_section* s = file->sections; s; s = s->next) {
      if (belongs_to_output(s) || (s->flags & (SEC_KEEP | SEC_LINKER_CREATED))) continue;
      // Printed with the first section found, so a link that discards nothing has no such heading.
      if (!header) {
        fputs("\nDiscarded input sections\n\n", map());
        header = true;
      }
      print_input_section(s);
    }
  }
}

// Letters come out in table order, not in the order the script gave them: SEC_READONLY with
// SEC_ALLOC prints "ar".
void print_region_flags(uint32_t flags) {
  static constexpr struct { uint32_t bit; char letter; } letters[] = {
      {SEC_ALLOC, 'a'}, {SEC_CODE, 'x'}, {SEC_READONLY, 'r'}, {SEC_DATA, 'w'}, {SEC_LOAD, 'l'}};
  for (const auto& l : letters)
    if (flags & l.bit) fputc(l.letter, map());
}

void print_memory_configuration() {
  map_printf("\nMemory Configuration\n\n");
  std::fprintf(map(), "%-16s %-18s %-18s %s\n", "Name", "Origin", "Length", "Attributes");
  for (lang_memory_region_type* r = lang_memory_region_list; r; r = r->next) {
    std::fprintf(map(), "%-16s ", r->name);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(r->origin));
    map_printf("0x%s ", digits);
    // The padding counts the digits without "0x" and the space: 2 + 8 + 1 + 8 makes 19, the width
    // of the heading's Origin column with its separator.
    pad_to(16, static_cast<int>(std::strlen(digits)));
    map_printf("0x%V", static_cast<zel_vma>(r->length));
    if (r->flags || r->not_flags) {
      map_printf("        ");
      if (r->flags) {
        map_space();
        print_region_flags(r->flags);
      }
      if (r->not_flags) {
        map_printf(" !");
        print_region_flags(r->not_flags);
      }
    }
    map_newline();
  }
}

}  // namespace

// Siblings must be printed in list order, as each one may start from the map_dot the previous one
// left.
void map_print_statements(lang_statement_union_type* s, lang_output_section_statement_type* os) {
  for (; s; s = s->header.next) print_statement(s, os);
}

void lang_print_map() {
  if (!map()) return;
  print_discarded_sections();
  print_memory_configuration();
  fputs("\nLinker script and memory map\n\n", map());
  // The symbols must be collected before the tree is printed. Clearing first keeps a repeated call
  // from listing them twice, and clearing afterwards drops pointers that are no longer needed.
  section_symbols.clear();
  zel_link_hash_traverse(link_info.hash, collect_symbol, nullptr);
  map_dot = 0;
  map_print_statements(statement_list.head, abs_output_section);
  section_symbols.clear();
}

void lang_map_common_symbol(const char* name, zel_size_type size, zel* file) {
  if (!map()) return;
  if (!common_header_printed) {
    map_printf("\nAllocating common symbols\n");
    map_printf("Common symbol       size              file\n\n");
    common_header_printed = true;
  }
  char* demangled = zel_demangle(output_zel, name, 3);
  int width = fprintf(map(), "%s", demangled ? demangled : name);
  std::free(demangled);
  // The size starts at column 20, and the loop below writes at least one space. An 18-character
  // name gets 2 spaces; a 19-character one ends its line and the size follows 20 spaces.
  if (width > 18) {
    map_newline();
    width = 0;
  }
  do {
    map_space();
  } while (++width < 20);
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%lx", static_cast<unsigned long>(size));
  map_printf("0x%s", digits);
  // `n` leaves out the "0x", so the size field is 18 wide, as in the heading.
  pad_to(16, n);
  map_printf("%B\n", file);
}
