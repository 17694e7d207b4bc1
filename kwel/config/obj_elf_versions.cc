// The ELF directives about symbol versions and C++ vtables and the version note:
// .symver, .vtable_inherit, .vtable_entry and .version, with the pass over the symbol
// table that gives versioned names their symbols before it is written.
#include <cstring>
#include <string>

#include "kwel/config/obj_elf.h"
#include "kwel/directives.h"
#include "kwel/fixup.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/symbols.h"
#include "zel/elf/elf_data.h"
#include "zel/zel.h"

namespace {

elf_symbol* elf_of(asm_symbol* s) { return reinterpret_cast<elf_symbol*>(s->bsym); }

// A name at the input in which '@' counts as a name character ("foo@@VERS_1").
std::string versioned_name_operand() {
  skip_blank();
  std::string name;
  while (is_part_of_name(*input_pointer) || *input_pointer == '@') name += *input_pointer++;
  return name;
}

// Steps over the comma between two operands; without one, the error and the rest of
// the line ignored.
bool past_comma(const char* message) {
  skip_blank();
  if (*input_pointer != ',') {
    report_error("%s", message);
    ignore_rest_of_line();
    return false;
  }
  ++input_pointer;
  return true;
}

// An operand name after an optional '#'.
char* vtable_operand() {
  skip_blank();
  if (*input_pointer == '#') ++input_pointer;
  return read_symbol_name();
}

}  // namespace

void obj_elf_symver(int) {
  char* name = read_symbol_name();
  if (!name) return;
  asm_symbol* s = symbol_find_or_make(name);
  if (!past_comma("expected comma after name in .symver")) return;
  std::string version = versioned_name_operand();
  if (!s->elf.versioned_name) {
    if (version.find('@') == std::string::npos) {
      report_error("missing version name in `%s' for symbol `%s'", version.c_str(), name);
      ignore_rest_of_line();
      return;
    }
    s->elf.versioned_name = notes_strdup(version);
  } else if (version != s->elf.versioned_name) {
    report_error("multiple versions [`%s'|`%s'] for symbol `%s'", version.c_str(), s->elf.versioned_name, name);
    ignore_rest_of_line();
    return;
  }
  demand_empty_rest_of_line();
}

void obj_elf_vtable_entry(int) {
  char* name = vtable_operand();
  if (!name) return;
  asm_symbol* s = symbol_find_or_make(name);
  if (!past_comma("expected comma after name in .vtable_entry")) return;
  skip_blank();
  if (*input_pointer == '#') ++input_pointer;
  int32_t offset = absolute_expression();
  fix_new(frag_now, static_cast<int32_t>(frag_now->fixed_size), 0, s, offset, false, ZEL_RELOC_VTABLE_ENTRY);
  demand_empty_rest_of_line();
}

void obj_elf_vtable_inherit(int) {
  char* name = vtable_operand();
  if (!name) return;
  asm_symbol* child = symbol_find_or_make(name);
  if (!child->sy_frag || !symbol_is_defined(child)) {
    report_error("expected `%s' to have already been set for .vtable_inherit", name);
    ignore_rest_of_line();
    return;
  }
  if (!past_comma("expected comma after name in .vtable_inherit")) return;
  skip_blank();
  if (*input_pointer == '#') ++input_pointer;
  asm_symbol* parent;
  if (*input_pointer == '0' && (is_end_of_statement(input_pointer[1]) || input_pointer[1] == ' ' ||
                                input_pointer[1] == '\t')) {
    ++input_pointer;
    parent = section_symbol(&zel_abs_section);
  } else {
    char* parent_name = read_symbol_name();
    if (!parent_name) return;
    parent = symbol_find_or_make(parent_name);
  }
  fix_new(child->sy_frag, child->value.add_number, 0, parent, 0, false, ZEL_RELOC_VTABLE_INHERIT);
  demand_empty_rest_of_line();
}

void obj_elf_version(int) {
  skip_blank();
  if (*input_pointer != '"') {
    report_error("expected quoted string");
    ignore_rest_of_line();
    return;
  }
  int length;
  char* text = string_copy_operand(&length);
  if (!text) return;
  zel_section* old = now_seg;
  int32_t sub = now_subseg;
  zel_section* note = subsection_enter(".note", 0);
  zel_set_section_flags(stdoutput, note, note->flags | SEC_READONLY | SEC_HAS_CONTENTS);
  uint32_t name_size = static_cast<uint32_t>(length) + 1;
  for (uint32_t word : {name_size, 0u, 1u})
    for (int i = 0; i < 4; ++i) frag_append_byte(static_cast<uint8_t>(word >> (8 * i)));
  for (uint32_t i = 0; i < name_size; ++i) frag_append_byte(i < static_cast<uint32_t>(length) ? text[i] : 0);
  for (uint32_t i = name_size; i % 4; ++i) frag_append_byte(0);
  subsection_switch(old, sub);
  demand_empty_rest_of_line();
}

// Versioned names, before the symbol table is written: an undefined symbol takes its
// versioned name ("@@@" read as "@"); a defined one with "@@@" is renamed to the "@@"
// form, any other defined one gets a second symbol of the versioned name at the same
// place, with the same type, size and binding.
void obj_elf_apply_versions() {
  asm_symbol* last = nullptr;
  for (asm_symbol* s = symbol_root(); s; s = symbol_next(s)) last = s;
  for (asm_symbol* s = symbol_root(); s; s = symbol_next(s)) {
    const char* version = s->elf.versioned_name;
    if (!version) {
      if (s == last) break;
      continue;
    }
    std::string name = version;
    size_t at = name.find('@');
    bool triple = name.compare(at, 3, "@@@") == 0;
    if (!symbol_is_defined(s)) {
      if (triple) name.erase(at, 2);
      else if (name.compare(at, 2, "@@") == 0)
        report_error("invalid attempt to declare external version name as default in symbol `%s'", name.c_str());
      s->bsym->name = notes_strdup(name);
    } else if (triple) {
      name.erase(at, 1);
      s->bsym->name = notes_strdup(name);
    } else {
      asm_symbol* v = symbol_new(name.c_str(), symbol_section_of(s), resolve_symbol_value(s), &zero_address_frag);
      resolve_symbol_value(v);
      v->bsym->flags |= s->bsym->flags & (SYM_GLOBAL | SYM_WEAK | SYM_FUNCTION | SYM_OBJECT | SYM_THREAD_LOCAL);
      v->elf.size = s->elf.size;
      elf_of(v)->internal_elf_sym.st_size = elf_of(s)->internal_elf_sym.st_size;
      elf_of(v)->internal_elf_sym.st_other = elf_of(s)->internal_elf_sym.st_other;
    }
    if (s == last) break;
  }
}
