#include "kwel/config/obj_elf.h"

#include <cstring>
#include <string>
#include <vector>

#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/dwarf2.h"
#include "kwel/frags.h"
#include "kwel/listing.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "zel/elf/elf_constants.h"
#include "zel/elf/elf.h"
#include "zel/elf/elf_data.h"
#include "zel/zel.h"

zel* stdoutput = nullptr;
zel_section* text_section = nullptr;
zel_section* data_section = nullptr;
zel_section* bss_section = nullptr;

namespace {
// The section type of the options clang leaves for the linker (an empty .linker-options
// in C++20 output); lld reads and drops it.
constexpr unsigned kShtLinkerOptions = 0x6fff4c01;
constexpr uint32_t kShfExclude = 0x80000000u;
}  // namespace

namespace {

struct section_place {
  zel_section* section;
  int32_t subsection;
};
section_place previous{nullptr, 0};
std::vector<section_place> section_stack;

elf_symbol* elf_of(asm_symbol* s) { return reinterpret_cast<elf_symbol*>(s->bsym); }

void switch_to(zel_section* s, int32_t sub) {
  previous = {now_seg, now_subseg};
  subsection_switch(s, sub);
}

void obj_elf_text(int v) {
  previous = {now_seg, now_subseg};
  s_text(v);
}
void obj_elf_data(int v) {
  previous = {now_seg, now_subseg};
  s_data(v);
}
void obj_elf_struct(int v) {
  previous = {now_seg, now_subseg};
  s_struct(v);
}
void obj_elf_subsection(int) {
  int32_t sub = absolute_expression();
  switch_to(now_seg, sub);
  demand_empty_rest_of_line();
}
void obj_elf_bss(int) {
  int32_t sub = is_end_of_statement(*input_pointer) ? 0 : absolute_expression();
  switch_to(bss_section, sub);
  demand_empty_rest_of_line();
}

void obj_elf_previous(int) {
  if (!previous.section) {
    report_warning(".previous without corresponding .section; ignored");
    demand_empty_rest_of_line();
    return;
  }
  section_place p = previous;
  previous = {now_seg, now_subseg};
  subsection_switch(p.section, p.subsection);
  demand_empty_rest_of_line();
}

// Default flags of sections named by convention.
uint32_t special_flags(const std::string& name, unsigned* type) {
  *type = SHT_PROGBITS;
  auto starts = [&](const char* p) {
    size_t n = strlen(p);
    return name.compare(0, n, p) == 0 && (name.size() == n || name[n] == '.');
  };
  if (starts(".text")) return SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_READONLY | SEC_CODE;
  if (starts(".data") || starts(".data1")) return SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_DATA;
  if (starts(".rodata") || starts(".rodata1")) return SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_READONLY | SEC_DATA;
  if (starts(".bss") || starts(".sbss")) {
    *type = SHT_NOBITS;
    return SEC_ALLOC;
  }
  if (starts(".tbss")) {
    *type = SHT_NOBITS;
    return SEC_ALLOC | SEC_THREAD_LOCAL;
  }
  if (starts(".tdata")) return SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_DATA | SEC_THREAD_LOCAL;
  if (starts(".init_array") || starts(".fini_array") || starts(".preinit_array") || starts(".ctors") ||
      starts(".dtors") || starts(".eh_frame") || starts(".gcc_except_table"))
    return SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_DATA;
  if (starts(".init") || starts(".fini")) return SEC_ALLOC | SEC_LOAD | SEC_RELOC | SEC_READONLY | SEC_CODE;
  if (name.compare(0, 6, ".debug") == 0 || name == ".stab" || name == ".stabstr")
    return SEC_DEBUGGING | SEC_RELOC | SEC_READONLY;
  if (name.compare(0, 5, ".note") == 0) {
    *type = SHT_NOTE;
    return SEC_RELOC;
  }
  if (name == ".comment") return SEC_RELOC | SEC_READONLY;
  return 0;
}

std::string section_name_operand() {
  skip_blank();
  std::string name;
  if (*input_pointer == '"') {
    int len;
    char* s = string_copy_operand(&len);
    return s ? s : "";
  }
  while (!is_end_of_statement(*input_pointer) && *input_pointer != ',' && *input_pointer != ' ')
    name += *input_pointer++;
  return name;
}

// A section's name reads as its symbol in expressions (".long .debug_abbrev"): a symbol
// of that name already used is bound to the section, else the section symbol is entered.
void enter_section_symbol(zel_section* section) {
  asm_symbol* existing = symbol_lookup(section->name);
  asm_symbol* sym = section_symbol(section);
  if (!existing) symbol_table_insert(sym);
}

// The ELF type of a section entered by name with the given type (SHT_NULL for none).
// A section that exists already keeps its type. A new one keeps the type it is given,
// with a warning where its name has a conventional type other than a note's (a ".note"
// name may carry any type, as every stack note in progbits does); the init/fini arrays
// keep their conventional type.
unsigned settled_type(zel_section* s, const std::string& name, unsigned type, bool is_new) {
  if (type == SHT_NULL) return type;
  const elf_special_section* special = _zel_elf_get_sec_type_attr(stdoutput, s);
  if (!is_new) {
    unsigned had = elf_section_data_of(s)->this_header.sh_type;
    if (had == SHT_NULL) had = (seg_info(s)->flags & SECINFO_BSS) ? SHT_NOBITS : SHT_PROGBITS;
    if (had == type) return type;
    if (special && special->type == had) report_warning("ignoring incorrect section type for %s", name.c_str());
    else report_warning("ignoring changed section type for %s", name.c_str());
    return had;
  }
  if (!special || special->type == type) return type;
  if (special->type == SHT_INIT_ARRAY || special->type == SHT_FINI_ARRAY || special->type == SHT_PREINIT_ARRAY) {
    report_warning("ignoring incorrect section type for %s", name.c_str());
    return special->type;
  }
  if (special->type != SHT_NOTE) report_warning("setting incorrect section type for %s", name.c_str());
  return type;
}

// The ELF attribute bits that section flags stand for.
uint32_t elf_attributes_of(uint32_t flags) {
  uint32_t attr = 0;
  if (flags & SEC_ALLOC) attr |= SHF_ALLOC;
  if (!(flags & SEC_READONLY)) attr |= SHF_WRITE;
  if (flags & SEC_CODE) attr |= SHF_EXECINSTR;
  if (flags & SEC_MERGE) attr |= SHF_MERGE;
  if (flags & SEC_STRINGS) attr |= SHF_STRINGS;
  if (flags & SEC_THREAD_LOCAL) attr |= SHF_TLS;
  return attr;
}

// A new section given attributes that its conventional name does not carry is
// made as asked, with a warning unless the extra bits are a known liberty: alloc or
// execinstr alone on a note, merge and strings on "NAME.anything", alloc alone on
// .interp, .strtab and .symtab, execinstr alone on the stack note.
void check_new_section_attributes(zel_section* s, const std::string& name, uint32_t flags, bool grouped) {
  const elf_special_section* special = _zel_elf_get_sec_type_attr(stdoutput, s);
  if (!special) return;
  uint32_t extra = elf_attributes_of(flags) & ~special->attr;
  if (!extra) return;
  if (special->type == SHT_NOTE && (extra == SHF_ALLOC || extra == SHF_EXECINSTR)) return;
  if (special->suffix_length == -2 && name.size() > static_cast<size_t>(special->prefix_length) &&
      (extra & ~(SHF_MERGE | SHF_STRINGS)) == 0)
    return;
  if ((name == ".interp" || name == ".strtab" || name == ".symtab") && extra == SHF_ALLOC) return;
  if (name == ".note.REZ-stack" && extra == SHF_EXECINSTR) return;
  if (!grouped) report_warning("setting incorrect section attributes for %s", name.c_str());
}

// The section of that name in that group (both without a group, or the same group
// name): sections of one name in different groups are different sections.
zel_section* section_in_group(const std::string& name, const char* group) {
  auto same_group = [](zel*, zel_section* s, void* data) {
    const char* want = static_cast<const char*>(data);
    const char* has = elf_section_data_of(s)->group.name;
    return !want ? !has : has && strcmp(has, want) == 0;
  };
  return zel_get_section_by_name_if(stdoutput, name.c_str(), same_group, const_cast<char*>(group));
}

// The flags that a re-opened section may not change.
constexpr uint32_t kFixedSectionFlags = SEC_ALLOC | SEC_LOAD | SEC_READONLY | SEC_CODE | SEC_EXCLUDE |
                                        SEC_SORT_ENTRIES | SEC_MERGE | SEC_STRINGS | SEC_LINK_ONCE |
                                        SEC_THREAD_LOCAL;

void change_section(const std::string& name, unsigned type, uint32_t attr_flags, bool have_attrs, uint32_t entsize,
                    const char* group, bool comdat, int32_t sub, bool push) {
  if (push) section_stack.push_back({now_seg, now_subseg});
  previous = {now_seg, now_subseg};
  zel_section* s = section_in_group(name, group);
  bool is_new = !s;
  if (s) subsection_switch(s, sub);
  else s = subsection_enter_new(notes_strdup(name), sub);
  enter_section_symbol(s);
  elf_section_data* d = elf_section_data_of(s);
  type = settled_type(s, name, type, is_new);
  bool type_given = type != SHT_NULL;
  unsigned def_type;
  uint32_t flags = special_flags(name, &def_type);
  if (have_attrs || !s->flags) {
    uint32_t f = have_attrs ? attr_flags : flags;
    // A name of no known kind is a read-only section of nothing but data.
    if (!have_attrs && !flags) f = SEC_RELOC | SEC_READONLY;
    if (type == SHT_NULL) type = def_type;
    if (type == SHT_NOBITS) f &= ~SEC_LOAD;
    else if ((f & SEC_ALLOC)) f |= SEC_LOAD;
    if (have_attrs && is_new) check_new_section_attributes(s, name, f, group != nullptr);
    if (have_attrs && !is_new && s->flags) {
      // A section keeps the attributes and entity size it was made with.
      if (((f | (group && comdat ? SEC_LINK_ONCE : 0)) ^ s->flags) & kFixedSectionFlags)
        report_warning("ignoring changed section attributes for %s", name.c_str());
      else if ((f & SEC_MERGE) && entsize && s->entry_size && entsize != s->entry_size)
        report_warning("ignoring changed section entity size for %s", name.c_str());
      return;
    }
    zel_set_section_flags(stdoutput, s, f | (s->flags & SEC_HAS_CONTENTS));
    // A type given for a new section stays, progbits included: ".note.foo" made
    // progbits must not turn into a note for its name.
    if (type_given && (is_new || type != SHT_PROGBITS)) d->this_header.sh_type = type;
    if (f & SEC_EXCLUDE) d->this_header.sh_flags |= kShfExclude;
    if (type == SHT_NOBITS) seg_info(s)->flags |= SECINFO_BSS;
    if (entsize) s->entry_size = entsize;
    if (group) {
      d->group.name = notes_strdup(group);
      if (comdat) s->flags |= SEC_LINK_ONCE;
    }
  }
}

// Marks a section written (from 'w' or #write) among flags still being collected.
constexpr uint32_t kWritablePending = 0x80000000u;

// Section flags from the collected attributes: read-only unless written, data when
// allocated and not code.
uint32_t settled_attribute_flags(uint32_t flags) {
  bool writable = flags & kWritablePending;
  flags &= ~kWritablePending;
  flags |= SEC_RELOC;
  if (!writable) flags |= SEC_READONLY;
  if ((flags & SEC_ALLOC) && !(flags & SEC_CODE)) flags |= SEC_DATA;
  return flags;
}

// The "#word" attribute list of .section (",#alloc,#write"); false after an error,
// with the rest of the line ignored.
bool read_word_attributes(uint32_t* flags) {
  for (;;) {
    skip_blank();
    if (*input_pointer != '#') {
      report_error("character following name is not '#'");
      ignore_rest_of_line();
      return false;
    }
    ++input_pointer;
    std::string word;
    while (is_part_of_name(*input_pointer)) word += *input_pointer++;
    if (word == "alloc") *flags |= SEC_ALLOC;
    else if (word == "write") *flags |= kWritablePending;
    else if (word == "execinstr") *flags |= SEC_CODE;
    else if (word == "exclude") *flags |= SEC_EXCLUDE;
    else if (word == "tls") *flags |= SEC_THREAD_LOCAL;
    else report_warning("unrecognized section attribute");
    skip_blank();
    if (*input_pointer != ',') return true;
    ++input_pointer;
  }
}

void obj_elf_section(int push) {
  if (settings.mri) {
    previous = {now_seg, now_subseg};
    report_error("MRI mode not supported for this target");
    ignore_rest_of_line();
    return;
  }
  std::string name = section_name_operand();
  if (name.empty()) {
    report_error("missing name");
    ignore_rest_of_line();
    return;
  }
  uint32_t flags = 0;
  bool have_attrs = false;
  unsigned type = SHT_NULL;
  uint32_t entsize = 0;
  std::string group;
  bool comdat = false;
  int32_t sub = 0;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    skip_blank();
    if (*input_pointer == '"') {
      int len;
      char* attrs = string_copy_operand(&len);
      have_attrs = true;
      bool merge = false, strings = false, grp = false;
      for (char* p = attrs; p && *p; ++p) {
        switch (*p) {
          case 'a': flags |= SEC_ALLOC; break;
          case 'w': flags &= ~SEC_READONLY; flags |= kWritablePending; break;
          case 'x': flags |= SEC_CODE; break;
          case 'M': merge = true; break;
          case 'S': strings = true; break;
          case 'G': grp = true; break;
          case 'T': flags |= SEC_THREAD_LOCAL; break;
          // Excluded from links; clang marks its .linker-options section so.
          case 'e': flags |= SEC_EXCLUDE; break;
          default: report_fatal("Bad .section directive: want a,w,x,M,S,G,T in string");
        }
      }
      flags = settled_attribute_flags(flags);
      if (merge) flags |= SEC_MERGE;
      if (strings) flags |= SEC_STRINGS;
      skip_blank();
      if (*input_pointer == ',') {
        ++input_pointer;
        skip_blank();
        if (*input_pointer == '@' || *input_pointer == '%' || *input_pointer == '"') {
          std::string t;
          if (*input_pointer == '"') {
            int len;
            char* quoted = string_copy_operand(&len);
            if (quoted) t = quoted;
          } else {
            ++input_pointer;
            while (is_part_of_name(*input_pointer)) t += *input_pointer++;
          }
          if (t == "progbits") type = SHT_PROGBITS;
          else if (t == "nobits") type = SHT_NOBITS;
          else if (t == "note") type = SHT_NOTE;
          else if (t == "init_array") type = SHT_INIT_ARRAY;
          else if (t == "fini_array") type = SHT_FINI_ARRAY;
          else if (t == "preinit_array") type = SHT_PREINIT_ARRAY;
          else if (t == "llvm_linker_options") type = kShtLinkerOptions;
          else report_warning("unrecognized section type");
          skip_blank();
          if (merge && *input_pointer == ',') {
            ++input_pointer;
            int32_t size = absolute_expression();
            skip_blank();
            if (size < 0) {
              report_warning("invalid merge entity size");
              merge = false;
              flags &= ~(SEC_MERGE | SEC_STRINGS);
            } else {
              entsize = static_cast<uint32_t>(size);
            }
          }
          if (grp && *input_pointer != ',') {
            report_warning("group name for SHF_GROUP not specified");
          } else if (grp) {
            ++input_pointer;
            skip_blank();
            while (!is_end_of_statement(*input_pointer) && *input_pointer != ',' && *input_pointer != ' ')
              group += *input_pointer++;
            skip_blank();
            if (*input_pointer == ',') {
              ++input_pointer;
              skip_blank();
              char* w = input_pointer;
              while (is_part_of_name(*input_pointer)) ++input_pointer;
              comdat = std::string(w, input_pointer) == "comdat";
            }
          }
        } else if (push) {
          sub = absolute_expression();
        }
      }
      if (type == SHT_NOBITS) flags &= ~SEC_LOAD;
      if (merge && !entsize) {
        report_warning("entity size for SHF_MERGE not specified");
        flags &= ~(SEC_MERGE | SEC_STRINGS);
      }
    } else if (push && *input_pointer >= '0' && *input_pointer <= '9') {
      sub = absolute_expression();
    } else {
      if (!read_word_attributes(&flags)) return;
      have_attrs = true;
      flags = settled_attribute_flags(flags);
    }
  }
  if (name.compare(0, 13, ".rez.linkonce") == 0) comdat = true;
  change_section(name, type, flags, have_attrs, entsize, group.empty() ? nullptr : group.c_str(), comdat, sub, push);
  demand_empty_rest_of_line();
}

void obj_elf_popsection(int) {
  if (section_stack.empty()) {
    report_warning(".popsection without corresponding .pushsection; ignored");
    demand_empty_rest_of_line();
    return;
  }
  section_place p = section_stack.back();
  section_stack.pop_back();
  previous = {now_seg, now_subseg};
  subsection_switch(p.section, p.subsection);
  demand_empty_rest_of_line();
}

// Symbol types and bindings of the OS range mean what they do on Linux only when the
// object says it follows that ABI.
void mark_linux_abi() {
  elf_object_data* t = elf_tdata(stdoutput);
  t->osabi_kept = true;
  t->kept_osabi = ELFOSABI_LINUX;
  t->kept_abiversion = 0;
}

void obj_elf_type(int) {
  char* name = read_symbol_name();
  if (!name) return;
  asm_symbol* s = symbol_find_or_make(name);
  skip_blank();
  if (*input_pointer == ',') ++input_pointer;
  skip_blank();
  if (*input_pointer == '@' || *input_pointer == '%' || *input_pointer == '#' || *input_pointer == '"') ++input_pointer;
  std::string t;
  while (is_part_of_name(*input_pointer)) t += *input_pointer++;
  if (*input_pointer == '"') ++input_pointer;
  uint8_t& info = elf_of(s)->internal_elf_sym.st_info;
  if (t == "function" || t == "STT_FUNC") s->bsym->flags |= SYM_FUNCTION;
  else if (t == "gnu_indirect_function") {
    // The symbol flags have no word for it: the ELF type carries it to the writer, and
    // the symbol stays out of the function flags that would override it.
    s->bsym->flags &= ~SYM_FUNCTION;
    info = static_cast<uint8_t>(ELF_ST_INFO(ELF_ST_BIND(info), STT_REZ_IFUNC));
    mark_linux_abi();
  } else if (t.size() > 14 && t.ends_with("_unique_object")) {
    // A unique global, as C++ compilers write `@..._unique_object` for the statics of inline
    // functions: global (over an earlier .weak), with the binding in the ELF record.
    s->bsym->flags = (s->bsym->flags & ~(SYM_WEAK | SYM_LOCAL)) | SYM_OBJECT | SYM_GLOBAL;
    info = static_cast<uint8_t>(ELF_ST_INFO(STB_REZ_UNIQUE, STT_OBJECT));
    mark_linux_abi();
  } else if (t == "object" || t == "STT_OBJECT" || t == "common" || t == "tls_object" || t == "STT_TLS")
    s->bsym->flags |= t == "tls_object" || t == "STT_TLS" ? SYM_THREAD_LOCAL : SYM_OBJECT;
  else if (t == "notype" || t == "STT_NOTYPE") {
  } else report_error("unrecognized symbol type \"%s\"", t.c_str());
  demand_empty_rest_of_line();
}

void obj_elf_size(int) {
  char* name = read_symbol_name();
  if (!name) return;
  skip_blank();
  if (*input_pointer != ',') {
    report_error("expected comma after name `%s' in .size directive", name);
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  asm_symbol* s = symbol_find_or_make(name);
  expr_rec e;
  expression(&e);
  if (e.op == op_absent) {
    report_error("missing expression in .size directive");
    e.op = op_constant;
    e.add_number = 0;
  }
  if (e.op == op_constant) {
    obj_elf_set_size(s, static_cast<uint32_t>(e.add_number));
  } else {
    s->elf.size = notes_new<expr_rec>();
    *s->elf.size = e;
  }
  demand_empty_rest_of_line();
}

void each_name(void (*fn)(asm_symbol*)) {
  for (;;) {
    char* name = read_symbol_name();
    if (!name) return;
    fn(symbol_find_or_make(name));
    skip_blank();
    if (*input_pointer != ',') break;
    ++input_pointer;
  }
  demand_empty_rest_of_line();
}

void obj_elf_weak(int) { each_name(symbol_make_weak); }
void obj_elf_local(int) {
  each_name([](asm_symbol* s) {
    symbol_make_nonglobal(s);
    s->bsym->flags &= ~SYM_WEAK;
    s->bsym->flags |= SYM_LOCAL;
    s->elf.local = true;
  });
}

int visibility;
void set_visibility(asm_symbol* s) {
  auto& other = elf_of(s)->internal_elf_sym.st_other;
  other = static_cast<uint8_t>((other & ~3) | visibility);
}
void obj_elf_visibility(int v) {
  visibility = v;
  each_name(set_visibility);
}

void obj_elf_ident(int) {
  zel_section* old = now_seg;
  int32_t sub = now_subseg;
  static bool made = false;
  zel_section* c = subsection_enter(".comment", 0);
  if (!made) {
    made = true;
    zel_set_section_flags(stdoutput, c, SEC_READONLY | SEC_HAS_CONTENTS);
    frag_append_byte(0);
  }
  stringer(1);
  subsection_switch(old, sub);
}

}  // namespace

void obj_elf_file(int) {
  skip_blank();
  if (*input_pointer == '"') {
    s_file(0);
    return;
  }
  ignore_rest_of_line();
}

namespace {

// .comm and .common (0 and 1), and .tls_common (2), whose symbol is thread-local. After
// the size comes an alignment, or a quoted section name ("bss" or "data", the dot
// optional), which only makes the symbol global. In MRI mode .common opens an MRI
// common area instead.
void obj_elf_comm(int kind) {
  if (kind == 1 && settings.mri) {
    s_mri_common(0);
    return;
  }
  asm_symbol* s = parse_common_directive(kind, [](int kind, asm_symbol* sym, uint32_t size) -> asm_symbol* {
    int32_t align = 0;
    bool local = sym->elf.local;
    skip_blank();
    if (*input_pointer == ',') {
      ++input_pointer;
      skip_blank();
      if (*input_pointer == '"') {
        ++input_pointer;
        char* start = input_pointer;
        while (!is_end_of_statement(*input_pointer) && *input_pointer != '"') ++input_pointer;
        std::string section(start, input_pointer);
        if (*input_pointer == '"') ++input_pointer;
        std::string bare = section.empty() || section[0] != '.' ? section : section.substr(1);
        if (bare != "bss" && bare != "data") {
          report_error("bad .common segment %s", section.c_str());
          ignore_rest_of_line();
          return nullptr;
        }
        local = false;
      } else {
        align = absolute_expression();
      }
    }
    if (local) {
      // A symbol made local (.local) before its .comm is storage in .bss.
      bss_reserve(sym, size, align > 0 ? __builtin_ctz(static_cast<uint32_t>(align)) : 0);
      symbol_make_nonglobal(sym);
    } else {
      symbol_assign_value(sym, size);
      symbol_make_global(sym);
      S_SET_SEGMENT(sym, &zel_com_section);
      if (align) obj_elf_set_common_alignment(sym, static_cast<uint32_t>(align));
    }
    sym->bsym->flags |= kind == 2 ? SYM_THREAD_LOCAL : SYM_OBJECT;
    return sym;
  });
  (void)s;
}

}  // namespace

void obj_elf_common(int v) { obj_elf_comm(v); }

namespace {

void obj_elf_lcomm(int) {
  parse_common_directive(0, [](int, asm_symbol* sym, uint32_t size) -> asm_symbol* {
    skip_blank();
    if (*input_pointer == ',') {
      // An alignment in bytes may follow, as other assemblers write it.
      ++input_pointer;
      int32_t a = absolute_expression();
      bss_reserve(sym, size, a > 0 ? __builtin_ctz(static_cast<uint32_t>(a)) : 0);
    } else if (!lcomm_reserve(0, sym, size)) {
      return nullptr;
    }
    sym->bsym->flags |= SYM_OBJECT;
    return sym;
  });
}

}  // namespace

const directive_entry obj_pseudo_table[] = {
    {"section", obj_elf_section, 0},
    {"section.s", obj_elf_section, 0},
    {"sect", obj_elf_section, 0},
    {"sect.s", obj_elf_section, 0},
    {"pushsection", obj_elf_section, 1},
    {"subsection", obj_elf_subsection, 0},
    {"offset", obj_elf_struct, 0},
    {"struct", obj_elf_struct, 0},
    {"popsection", obj_elf_popsection, 0},
    {"previous", obj_elf_previous, 0},
    {"text", obj_elf_text, 0},
    {"data", obj_elf_data, 0},
    {"bss", obj_elf_bss, 0},
    {"type", obj_elf_type, 0},
    {"size", obj_elf_size, 0},
    {"weak", obj_elf_weak, 0},
    {"local", obj_elf_local, 0},
    {"hidden", obj_elf_visibility, STV_HIDDEN},
    {"internal", obj_elf_visibility, STV_INTERNAL},
    {"protected", obj_elf_visibility, STV_PROTECTED},
    {"ident", obj_elf_ident, 0},
    {"comm", obj_elf_comm, 0},
    {"common", obj_elf_comm, 1},
    {"tls_common", obj_elf_comm, 2},
    {"symver", obj_elf_symver, 0},
    {"vtable_inherit", obj_elf_vtable_inherit, 0},
    {"vtable_entry", obj_elf_vtable_entry, 0},
    {"version", obj_elf_version, 0},
    {"line", s_linefile, 1},
    {"2byte", s_data_values, 2},
    {"4byte", s_data_values, 4},
    {"8byte", s_data_values, 8},
    {"lcomm", obj_elf_lcomm, 0},
    {"addrsig", s_ignore, 0},
    {"addrsig_sym", s_ignore, 0},
    {nullptr, nullptr, 0},
};


void obj_elf_begin() {
  set_plain_file_handler(obj_elf_file);
  for (zel_section* s : {text_section, data_section, bss_section}) enter_section_symbol(s);
}
void obj_new_source_file(const char*) {}
void obj_line_debug_hook() {}
void obj_line_debug_for_insn() { dwarf2_emit_insn(0); }
void obj_elf_label_hook(asm_symbol* s) {
  listing_label(s);
  dwarf2_emit_label(s);
}

void obj_elf_copy_symbol_attributes(asm_symbol* dest, asm_symbol* src) {
  dest->elf.size = nullptr;
  if (src->elf.size) {
    dest->elf.size = notes_new<expr_rec>();
    *dest->elf.size = *src->elf.size;
  }
  elf_of(dest)->internal_elf_sym.st_size = elf_of(src)->internal_elf_sym.st_size;
  auto& d = elf_of(dest)->internal_elf_sym.st_other;
  d = static_cast<uint8_t>((elf_of(src)->internal_elf_sym.st_other & ~3) | (d & 3));
}

void obj_elf_set_size(asm_symbol* s, uint32_t size) { elf_of(s)->internal_elf_sym.st_size = size; }

void obj_elf_set_common_alignment(asm_symbol* s, uint32_t alignment) {
  elf_of(s)->internal_elf_sym.st_value = alignment;
}

bool obj_elf_is_ifunc(asm_symbol* s) { return ELF_ST_TYPE(elf_of(s)->internal_elf_sym.st_info) == STT_REZ_IFUNC; }

uint32_t obj_relax_frag_size(frag*) { return 0; }

// Section groups: one SHT_GROUP section per group name, listing its members (newest
// first). It is named after the group, or ".group" when a symbol of that name exists,
// which is then its signature.
void obj_frob_file_before_symbols() {
  obj_elf_apply_versions();
  struct group {
    const char* name;
    std::vector<zel_section*> members;
  };
  std::vector<group> groups;
  for (zel_section* s = stdoutput->sections; s; s = s->next) {
    elf_section_data* d = elf_section_data_of(s);
    if ((s->flags & SEC_GROUP) || !d->group.name) continue;
    group* g = nullptr;
    for (group& x : groups)
      if (strcmp(x.name, d->group.name) == 0) g = &x;
    if (!g) {
      groups.push_back({d->group.name, {}});
      g = &groups.back();
    }
    g->members.push_back(s);
  }
  for (group& g : groups) {
    bool linkonce = false;
    for (zel_section* m : g.members) linkonce |= (m->flags & SEC_LINK_ONCE) != 0;
    if (linkonce && !(g.members[0]->flags & SEC_LINK_ONCE))
      report_warning("assuming all members of group `%s' are COMDAT", g.name);
    asm_symbol* sig = symbol_lookup(g.name);
    zel_section* gs = zel_make_section_anyway(stdoutput, sig ? ".group" : g.name);
    if (!gs) report_fatal("can't create group: %s", zel_errmsg(zel_get_error()));
    uint32_t flags = SEC_READONLY | SEC_HAS_CONTENTS | SEC_IN_MEMORY | SEC_GROUP | (linkonce ? SEC_LINK_ONCE : 0);
    zel_set_section_flags(stdoutput, gs, flags);
    gs->alignment_power = 2;
    uint32_t size = 4 * static_cast<uint32_t>(g.members.size() + 1);
    zel_set_section_size(stdoutput, gs, size);
    gs->contents = static_cast<uint8_t*>(zel_zalloc(stdoutput, size));
    elf_section_data* gd = elf_section_data_of(gs);
    gd->this_header.sh_type = SHT_GROUP;
    if (!sig) {
      // A signature with an empty name would make every such group one group for the
      // linker: the group section's name goes into a local symbol of its own.
      sig = symbol_new(g.name, gs, 0, &zero_address_frag);
      sig->bsym->flags |= SYM_LOCAL;
    }
    gd->group.id = sig->bsym;
    gd->next_in_group = g.members[0];
    for (size_t k = 0; k < g.members.size(); ++k) {
      elf_section_data* md = elf_section_data_of(g.members[k]);
      md->group_section = gs;
      md->next_in_group = g.members[(k + 1) % g.members.size()];
    }
  }
}

void obj_frob_symbol(asm_symbol* s) {
  if (s->elf.size) {
    expr_rec e = *s->elf.size;
    uint32_t v = static_cast<uint32_t>(e.add_number);
    if (e.add_symbol) v += symbol_value_of(e.add_symbol);
    // A - B + N, or a number known only now.
    bool known = e.op == op_constant || (e.op == op_symbol && e.add_symbol &&
                                         symbol_section_of(e.add_symbol) == &zel_abs_section);
    if (e.op == op_subtract && e.add_symbol && e.op_symbol) {
      v -= symbol_value_of(e.op_symbol);
      known = true;
    }
    if (known) obj_elf_set_size(s, v);
    else report_error(".size expression too complicated to fix up");
  }
  if (symbol_is_common(s)) {
    s->bsym->value = static_cast<uint32_t>(s->value.add_number);
    if (symbol_is_weak(s)) report_error("symbol `%s' can not be both weak and common", symbol_name_of(s));
  }
  // An indirect function set equal to its resolver took the resolver's function flag;
  // its own ELF type stays.
  if (obj_elf_is_ifunc(s)) s->bsym->flags &= ~SYM_FUNCTION;
}

void obj_frob_file_after_relocs() {}
