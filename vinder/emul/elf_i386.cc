// The elf_i386 emulation: ELF output for i386 with dynamic linking. Its record and its
// command-line options (-z keywords, --build-id, --hash-style and the dynamic-tag
// switches); the built-in scripts, the DT_NEEDED search and the ELF-specific allocation
// steps join this record when the ELF linker of the library exists.
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"
#include "support/xstring.h"
#include "support/paths.h"
#include "vinder/config.h"
#include "vinder/emul/elf_build_id.h"
#include "vinder/emul/elf_i386_scripts.h"
#include "vinder/emul/elf_needed.h"
#include "vinder/emul/elf_orphans.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/script/regions.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"
#include "vinder/search.h"
#include "vinder/sizing.h"
#include "vinder/versions.h"
#include "zel/arch.h"
#include "zel/elf/elf_link.h"
#include "zel/elf/elf_write.h"

namespace {

enum : int {
  OPTION_BUILD_ID = 1000,  // past every code of the main table
  OPTION_DISABLE_NEW_DTAGS,
  OPTION_ENABLE_NEW_DTAGS,
  OPTION_EH_FRAME_HDR,
  OPTION_EXCLUDE_LIBS,
  OPTION_HASH_STYLE,
  OPTION_GROUP,
};

// DT_FLAGS and DT_FLAGS_1 bits of the ELF standard.
constexpr zel_vma DF_1_NOW = 0x1, DF_1_GROUP = 0x4, DF_1_NODELETE = 0x8, DF_1_LOADFLTR = 0x10,
                  DF_1_INITFIRST = 0x20, DF_1_NOOPEN = 0x40, DF_1_ORIGIN = 0x80,
                  DF_1_INTERPOSE = 0x400, DF_1_NODEFLIB = 0x800, DF_1_NODUMP = 0x1000;

void elf_before_parse() {
  set_output_arch_by_name("i386", &zel_i386_arch);
  config.search_shared = true;
  config.shared_supported = true;
}

const char* elf_get_script(bool* is_file) {
  *is_file = false;
  elf_i386_link_kind k{};
  k.relocatable = link_info.relocatable;
  k.build_constructors = config.build_constructors;
  k.text_readonly = config.text_readonly;
  k.demand_paged = config.demand_paged;
  k.pie = link_info.pie;
  k.shared = link_info.shared;
  k.combreloc = link_info.combine_relocs;
  k.relro = link_info.relro;
  k.now = (link_info.dt_flags & DF_BIND_NOW) != 0;
  return elf_i386_builtin_script(k);
}

void elf_add_options(option_tables* t) {
  static const struct option extra[] = {
      {"build-id", optional_argument, nullptr, OPTION_BUILD_ID},
      {"disable-new-dtags", no_argument, nullptr, OPTION_DISABLE_NEW_DTAGS},
      {"enable-new-dtags", no_argument, nullptr, OPTION_ENABLE_NEW_DTAGS},
      {"eh-frame-hdr", no_argument, nullptr, OPTION_EH_FRAME_HDR},
      {"exclude-libs", required_argument, nullptr, OPTION_EXCLUDE_LIBS},
      {"hash-style", required_argument, nullptr, OPTION_HASH_STYLE},
      {"Bgroup", no_argument, nullptr, OPTION_GROUP},
  };
  size_t len = strlen(*t->shortopts);
  *t->shortopts = static_cast<char*>(xrealloc(*t->shortopts, len + 3));
  strcpy(*t->shortopts + len, "z:");
  constexpr int n = sizeof extra / sizeof extra[0];
  *t->longopts = static_cast<struct option*>(
      xrealloc(*t->longopts, sizeof(struct option) * (*t->nl + n + 1)));
  memcpy(*t->longopts + *t->nl, extra, sizeof extra);
  *t->nl += n;
  (*t->longopts)[*t->nl] = {};
}

// A page size from -z: C notation, no trailing characters, a power of two (0 passes).
bool page_size(const char* text, unsigned* out) {
  char* end;
  unsigned long v = strtoul(text, &end, 0);
  if (*end || (v & (v - 1))) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

void handle_z(const char* k) {
  if (strcmp(k, "initfirst") == 0) link_info.dt_flags_1 |= DF_1_INITFIRST;
  else if (strcmp(k, "interpose") == 0) link_info.dt_flags_1 |= DF_1_INTERPOSE;
  else if (strcmp(k, "loadfltr") == 0) link_info.dt_flags_1 |= DF_1_LOADFLTR;
  else if (strcmp(k, "nodefaultlib") == 0) link_info.dt_flags_1 |= DF_1_NODEFLIB;
  else if (strcmp(k, "nodelete") == 0) link_info.dt_flags_1 |= DF_1_NODELETE;
  else if (strcmp(k, "nodlopen") == 0) link_info.dt_flags_1 |= DF_1_NOOPEN;
  else if (strcmp(k, "nodump") == 0) link_info.dt_flags_1 |= DF_1_NODUMP;
  else if (strcmp(k, "now") == 0) {
    link_info.dt_flags |= DF_BIND_NOW;
    link_info.dt_flags_1 |= DF_1_NOW;
  } else if (strcmp(k, "lazy") == 0) {
    link_info.dt_flags &= ~DF_BIND_NOW;
    link_info.dt_flags_1 &= ~DF_1_NOW;
  } else if (strcmp(k, "origin") == 0) {
    link_info.dt_flags |= DF_ORIGIN;
    link_info.dt_flags_1 |= DF_1_ORIGIN;
  } else if (strcmp(k, "defs") == 0) link_info.unresolved_in_objects = zel_report_error;
  else if (strcmp(k, "muldefs") == 0) link_info.allow_multiple_definition = 1;
  else if (strcmp(k, "combreloc") == 0) link_info.combine_relocs = 1;
  else if (strcmp(k, "nocombreloc") == 0) link_info.combine_relocs = 0;
  else if (strcmp(k, "nocopyreloc") == 0) link_info.no_copy_relocs = 1;
  else if (strcmp(k, "execstack") == 0) {
    link_info.exec_stack = 1;
    link_info.no_exec_stack = 0;
  } else if (strcmp(k, "noexecstack") == 0) {
    link_info.no_exec_stack = 1;
    link_info.exec_stack = 0;
  } else if (strcmp(k, "relro") == 0) link_info.relro = 1;
  else if (strcmp(k, "norelro") == 0) link_info.relro = 0;
  else if (strncmp(k, "max-page-size=", 14) == 0) {
    if (!page_size(k + 14, &config.max_page_size))
      link_report("%P%F: invalid maxium page size `%s'\n", k + 14);
    zel_emul_set_maxpagesize(page_size_target_name(), config.max_page_size);
  } else if (strncmp(k, "common-page-size=", 17) == 0) {
    if (!page_size(k + 17, &config.common_page_size))
      link_report("%P%F: invalid common page size `%s'\n", k + 17);
    zel_emul_set_commonpagesize(page_size_target_name(), config.common_page_size);
  }
  // Any other keyword is accepted and ignored.
}

bool elf_handle_option(int code) {
  switch (code) {
    case OPTION_BUILD_ID:
      if (!optarg) link_info.build_id_style = "sha1";
      else if (strcmp(optarg, "none") == 0) link_info.build_id_style = nullptr;
      else link_info.build_id_style = stat_strdup(optarg);
      return true;
    case OPTION_DISABLE_NEW_DTAGS: link_info.new_dynamic_tags = 0; return true;
    case OPTION_ENABLE_NEW_DTAGS: link_info.new_dynamic_tags = 1; return true;
    case OPTION_EH_FRAME_HDR: link_info.eh_frame_header = 1; return true;
    case OPTION_EXCLUDE_LIBS: lang_exclude_libraries(optarg); return true;
    case OPTION_HASH_STYLE:
      if (strcmp(optarg, "sysv") == 0) {
        link_info.emit_hash = 1;
        link_info.emit_rez_hash = 0;
      } else if (strcmp(optarg, "rez") == 0) {
        link_info.emit_hash = 0;
        link_info.emit_rez_hash = 1;
      } else if (strcmp(optarg, "both") == 0) {
        link_info.emit_hash = 1;
        link_info.emit_rez_hash = 1;
      } else {
        link_report("%P%F: invalid hash style `%s'\n", optarg);
      }
      return true;
    case OPTION_GROUP:
      link_info.dt_flags_1 |= DF_1_GROUP;
      link_info.unresolved_in_objects = zel_report_error;
      link_info.unresolved_in_shared = zel_report_error;
      return true;
    case 'z':
      handle_z(optarg);
      return true;
    default:
      return false;
  }
}

void elf_list_options(FILE* f) {
  fputs("  --build-id[=STYLE]          Generate build ID note\n"
        "  -Bgroup                     Selects group name lookup rules for DSO\n"
        "  --disable-new-dtags         Disable new dynamic tags\n"
        "  --enable-new-dtags          Enable new dynamic tags\n"
        "  --eh-frame-hdr              Create .eh_frame_hdr section\n"
        "  --hash-style=STYLE          Set hash style to sysv, rez or both\n",
        f);
  static const char* const z_rows[][2] = {
      {"combreloc", "Merge dynamic relocs into one section and sort"},
      {"defs", "Report unresolved symbols in object files."},
      {"execstack", "Mark executable as requiring executable stack"},
      {"initfirst", "Mark DSO to be initialized first at runtime"},
      {"interpose", "Mark object to interpose all DSOs but executable"},
      {"lazy", "Mark object lazy runtime binding (default)"},
      {"loadfltr", "Mark object requiring immediate process"},
      {"muldefs", "Allow multiple definitions"},
      {"nocombreloc", "Don't merge dynamic relocs into one section"},
      {"nocopyreloc", "Don't create copy relocs"},
      {"nodefaultlib", "Mark object not to use default search paths"},
      {"nodelete", "Mark DSO non-deletable at runtime"},
      {"nodlopen", "Mark DSO not available to dlopen"},
      {"nodump", "Mark DSO not available to dldump"},
      {"noexecstack", "Mark executable as not requiring executable stack"},
      {"norelro", "Don't create RELRO program header"},
      {"now", "Mark object non-lazy runtime binding"},
      {"origin", "Mark object requiring immediate $ORIGIN\n"
                 "                                processing at runtime"},
      {"relro", "Create RELRO program header"},
      {"max-page-size=SIZE", "Set maximum page size to SIZE"},
      {"common-page-size=SIZE", "Set common page size to SIZE"},
  };
  for (auto& row : z_rows) fprintf(f, "  -z %-25s%s\n", row[0], row[1]);
  fputs("  -z KEYWORD                  Ignored for Solaris compatibility\n", f);
}

// The ".eh_frame_hdr" section, in the first input with call-frame information.
void create_eh_frame_hdr() {
  if (!link_info.eh_frame_header || link_info.traditional_format || link_info.relocatable ||
      !is_elf_hash_table(link_info.hash))
    return;
  for (zel* in = link_info.input_files; in; in = in->link_next) {
    zel_section* eh = zel_get_section_by_name(in, ".eh_frame");
    // A shared input's sections stay in it (its own header table among them).
    if (!eh || eh->size <= 8 || eh->output_section == &zel_abs_section ||
        in->target->flavour != zel_target_elf_flavour || (in->flags & DYNAMIC))
      continue;
    uint32_t flags = get_elf_backend_data(output_zel)->dynamic_section_flags | SEC_READONLY;
    zel_section* hdr = zel_make_section_with_flags(in, ".eh_frame_hdr", flags);
    if (!hdr) {
      link_report("%P: warning: Cannot create .eh_frame_hdr section, --eh-frame-hdr ignored.\n");
      return;
    }
    hdr->alignment_power = 2;
    elf_hash_table(&link_info)->eh_frame_hdr = hdr;
    return;
  }
}

// Sections an input marks SHF_EXCLUDE (such as a compiler's address-significance
// table) stay out of a final link.
void exclude_marked_sections() {
  if (link_info.relocatable) return;
  for (zel* in = link_info.input_files; in; in = in->link_next) {
    if (in->target->flavour != zel_target_elf_flavour || (in->flags & DYNAMIC)) continue;
    // Through the file's section headers, which lie together, rather than its sections:
    // a section made from a header is the header's.
    const elf_object_data* t = elf_tdata(in);
    if (!t) continue;
    for (unsigned i = 1; i < t->section_header_count; ++i) {
      const elf_shdr* h = t->section_headers[i];
      if (h && (h->sh_flags & SHF_EXCLUDE) && h->zel_section_ptr && h->zel_section_ptr->owner == in)
        h->zel_section_ptr->flags |= SEC_EXCLUDE;
    }
  }
}

// After the inputs are open: the build-id note and the ".eh_frame_hdr" section.
void elf_after_open() {
  exclude_marked_sections();
  elf_create_build_id_note();
  create_eh_frame_hdr();
  elf_search_needed_libraries();
}

// A ".rez.warning" section of an input is a message for whoever links it: printed, then
// taken out of the output.
void report_warning_sections() {
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next) {
    lang_input_statement_type* in = &f->input_statement;
    if (in->just_syms_flag || !in->the_zel) continue;
    zel_section* s = zel_get_section_by_name(in->the_zel, ".rez.warning");
    if (!s) continue;
    zel_size_type size = s->size;
    char* text = static_cast<char*>(xmalloc(size + 1));
    if (!zel_get_section_contents(in->the_zel, s, text, 0, size))
      link_report("%F%B: Can't read contents of section .rez.warning: %E\n", in->the_zel);
    text[size] = '\0';
    link_info.callbacks->warning(&link_info, text, nullptr, in->the_zel, nullptr, 0);
    free(text);
    if (s->output_section && s->output_section->prior_size >= size)
      s->output_section->prior_size -= size;
    s->size = 0;
    s->flags |= SEC_EXCLUDE | SEC_KEEP;
  }
}

// Tells the ELF linker of every symbol the script assigns (nested assignments included),
// so that PROVIDE_HIDDEN names are hidden and script definitions win over shared ones.
void record_assignments_in(etree_type* t) {
  if (!t) return;
  switch (t->type.node_class) {
    case etree_assign:
    case etree_provide:
    case etree_provided:
      if (strcmp(t->assign.dst, ".") != 0 &&
          !zel_elf_record_link_assignment(output_zel, &link_info, t->assign.dst,
                                          t->type.node_class == etree_provide, t->assign.hidden))
        link_report("%P%F: failed to record assignment to %s: %E\n", t->assign.dst);
      record_assignments_in(t->assign.src);
      break;
    case etree_binary:
      record_assignments_in(t->binary.lhs);
      record_assignments_in(t->binary.rhs);
      break;
    case etree_trinary:
      record_assignments_in(t->trinary.cond);
      record_assignments_in(t->trinary.lhs);
      record_assignments_in(t->trinary.rhs);
      break;
    case etree_unary: record_assignments_in(t->unary.child); break;
    default: break;
  }
}

void record_assignment(lang_statement_union_type* s) {
  if (s->header.type == lang_assignment_statement_enum)
    record_assignments_in(s->assignment_statement.exp);
}

// Sizes the GOT and the other linker-made sections before the layout, reports the
// warning sections and drops the output sections left empty.
void elf_before_allocation() {
  if (is_elf_hash_table(link_info.hash)) {
    _zel_elf_tls_setup(output_zel, &link_info);
    lang_walk_all_statements(record_assignment);
  }
  zel_elf_discard_info(output_zel, &link_info);
  zel_section* interp = nullptr;
  // Without -rpath the run path comes from the environment.
  const char* rpath = command_line.rpath ? command_line.rpath : getenv("LD_RUN_PATH");
  if (!zel_elf_size_dynamic_sections(output_zel, command_line.soname, rpath,
                                     command_line.filter, command_line.auxiliary_filters,
                                     &link_info, &interp, version_list))
    link_report("%P%F: failed to set dynamic section sizes: %E\n");
  if (interp) {
    // The i386 Linux loader unless -dynamic-linker names another.
    const char* name = command_line.dynamic_linker ? command_line.dynamic_linker : "/lib/ld-linux.so.2";
    zel_size_type size = strlen(name) + 1;
    interp->contents = static_cast<uint8_t*>(zel_alloc(interp->owner, size));
    if (!interp->contents) link_report("%P%F: failed to set dynamic section sizes: %E\n");
    memcpy(interp->contents, name, size);
    interp->size = size;
  }
  if (!zel_elf_size_dynsym_hash_dynstr(output_zel, &link_info))
    link_report("%P%F: failed to set dynamic section sizes: %E\n");
  report_warning_sections();
  default_before_allocation();
}

// A shared object as it is opened: whether it was named --as-needed or under
// --no-add-needed, and for a library found by -l its file name as the DT_NEEDED name
// (its soname, when it has one, takes precedence).
bool elf_recognized_file(lang_input_statement_type* entry) {
  zel* file = entry->the_zel;
  if (!file || !(file->flags & DYNAMIC) || file->target->flavour != zel_target_elf_flavour)
    return false;
  if (entry->just_syms_flag) link_report("%P%F: --just-symbols may not be used on DSO: %B\n", file);
  unsigned lib_class = DYN_NORMAL;
  if (entry->as_needed) lib_class |= DYN_AS_NEEDED;
  if (!entry->add_needed) lib_class |= DYN_NO_ADD_NEEDED;
  zel_elf_set_dyn_lib_class(file, lib_class);
  if (entry->is_archive) zel_elf_set_dt_needed_name(file, lbasename(file->filename));
  return false;
}

// The section that holds, or ends at, `address`: the one holding it wins over one that
// only ends there.
zel_section* section_at(zel_vma address) {
  zel_section* ending = nullptr;
  for (zel_section* o = output_zel->sections; o; o = o->next) {
    if (!(o->flags & SEC_ALLOC) || address < o->vma) continue;
    if (address - o->vma < o->size) return o;
    if (address - o->vma == o->size) ending = o;
  }
  return ending;
}

// A position-independent output is loaded anywhere: a symbol the script sets to the
// location counter between its output sections ("etext", "_edata", "_end") is an address
// in the image, which moves with it, as those inside output sections do. It becomes
// relative to the section it lies in (or ends), so that the references to it are
// relocated with the image's own; values the script writes as numbers stay absolute.
void place_location_symbols() {
  for (lang_statement_union_type* s = statement_list.head; s; s = s->header.next) {
    if (s->header.type != lang_assignment_statement_enum) continue;
    etree_type* t = s->assignment_statement.exp;
    node_class kind = t->type.node_class;
    if (kind != etree_assign && kind != etree_provide && kind != etree_provided) continue;
    etree_type* src = t->assign.src;
    // Name nodes of SIZEOF_HEADERS and the like carry no name.
    if (!src || src->type.node_class != etree_name || src->type.node_code != NAME ||
        strcmp(src->name.name, ".") != 0 ||
        strcmp(t->assign.dst, ".") == 0)
      continue;
    zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, t->assign.dst, false, false, false);
    if (!h || (h->type != zel_link_entry_defined && h->type != zel_link_entry_weak_defined) ||
        !zel_is_abs_section(h->u.def.section))
      continue;
    if (zel_section* o = section_at(h->u.def.value)) {
      h->u.def.section = o;
      h->u.def.value -= o->vma;
    }
  }
}

// The addresses were given with room for an estimated number of program headers
// (SIZEOF_HEADERS). Mapping the laid-out sections to segments tells the real number; when
// it differs the sections after the headers move, so the layout is made again and the
// sections mapped again until the number settles. Early on any change counts; later only
// growth does, and a shrink keeps the room already given (headers that fit in it).
void map_segments() {
  if (output_zel->target->flavour != zel_target_elf_flavour || link_info.relocatable) return;
  elf_object_data* t = elf_tdata(output_zel);
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint32_t before = t->program_header_size;
    // A PHDRS command made the map itself: it is kept.
    if (!lang_phdr_list) t->segment_map = nullptr;
    if (!_zel_elf_map_sections_to_segments(output_zel, &link_info))
      link_report("%F%P: map sections to segments failed: %E\n");
    uint32_t after = t->program_header_size;
    if (after == before) return;
    // No one asked for the headers' size while the sections were laid out (no
    // SIZEOF_HEADERS): no address depends on it, and a second layout would only repeat
    // the warnings and final-pass messages of the first.
    if (before == 0xffffffffu) return;
    if (attempt >= 4 && after < before) {
      t->program_header_size = before;
      return;
    }
    if (attempt == kAttempts - 1) break;
    lang_reset_regions();
    lang_size_all_sections(nullptr, true);
    emulation_after_allocation();
    lang_assign_final();
  }
  link_report("%P%F: looping in map_segments");
}

void elf_finish() {
  map_segments();
  if (link_info.shared && !link_info.relocatable) place_location_symbols();
  default_finish();
}

bool elf_open_dynamic_archive(const char* arch, const char* dir, lang_input_statement_type* s) {
  return s->is_archive && try_open_library(dir, s, arch, ".so");
}

}  // namespace

const vinder_emulation_xfer_type elf_i386_emulation = {
    elf_before_parse,
    default_syslib,
    default_hll,
    default_nothing,
    elf_after_open,
    default_nothing,
    default_set_output_arch,
    default_choose_target,
    elf_before_allocation,
    elf_get_script,
    "elf_i386",
    "elf32-i386",
    elf_finish,
    nullptr,
    elf_open_dynamic_archive,
    elf_place_orphan,
    nullptr,
    nullptr,
    elf_add_options,
    elf_handle_option,
    nullptr,
    elf_list_options,
    elf_recognized_file,
    nullptr,
    nullptr,
};
