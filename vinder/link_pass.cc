// The link pass: open the output, load the inputs, check them against the output, build
// the constructor sets, allocate common symbols, place input sections and orphans, size
// and assign addresses, check the layout and set the entry address. Each emulation hook
// sees the state the steps before it leave.
#include "vinder/link_pass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/gc_roots.h"
#include "vinder/load.h"
#include "vinder/map.h"
#include "vinder/messages.h"
#include "vinder/placement.h"
#include "vinder/script/regions.h"
#include "vinder/search.h"
#include "vinder/sets.h"
#include "vinder/sizing.h"
#include "vinder/versions.h"
#include "vinder/walkers.h"
#include "zel/arch.h"
#include "zel/flags.h"
#include "zel/libzel/libzel.h"
#include "zel/link/already_linked.h"

// Turns the parsed script statements and the input files into a laid-out output with its entry
// address. lang_link_pass drives the steps, which communicate through shared state: open_output
// sets output_zel and link_info.hash, and octets_shift is derived from the output right after.
// Later steps read all three, so the output has to be opened first. Common symbols get space
// before input sections are mapped, sizing comes before the final assignments, and the overlap
// check and entry address rely on the finished layout. lang_free_link_table releases the symbol
// table at the end.
unsigned octets_shift;
const zel_target* link_output_vector;

namespace {

// The vector the output target names, which link_output_vector replaces.
const zel_target* named_output_vector;

// How the link's table is freed: the generic table's way or the output vector's.
void (*free_link_table)(zel_link_hash_table*) = nullptr;

void open_output(const char* name) {
  VINDER_ASSERT(!output_zel);
  output_target = lang_target_of_byte_order(lang_output_target_name());
  output_zel = zel_openw(name, output_target);
  if (!output_zel) {
    // An unknown target gets its own message; other failures go to the general one below.
    if (zel_get_error() == zel_error_invalid_target)
      link_report("%P%F: target %s not found\n", output_target);
    link_report("%P%F: cannot open output file %s: %E\n", name);
  }
  output_opened = true;
  // Saved before the target is replaced, because adopt_output_vector recognises the inputs to
  // convert by comparing them with this vector.
  named_output_vector = output_zel->target;
  if (link_output_vector) {
    output_zel->target = link_output_vector;
    // The input that chose the output's format was opened before the output was.
    for (lang_statement_union_type* s = input_file_chain.head; s; s = s->input_statement.next_real_file)
      adopt_output_vector(s->input_statement.the_zel);
  }
  if (!zel_set_format(output_zel, zel_object))
    link_report("%P%F:%s: can not make object file: %E\n", name);
  if (output_arch && !zel_set_arch_mach(output_zel, output_arch->arch, output_arch->mach))
    link_report("%P%F:%s: can not set architecture: %E\n", name);
  // The output's own target makes the table, whatever the link keeps: its final link
  // reads the entries of its own kind (COFF entries for PE, a.out entries for a.out).
  link_info.hash = zel_link_hash_table_create(output_zel);
  // Remembered here because lang_free_link_table runs once the output is closed, when its target
  // can no longer be consulted.
  free_link_table = output_zel->target->_zel_link_hash_table_free;
  if (!link_info.hash) link_report("%P%F: can not create hash table: %E\n");
  link_info.output_file = output_zel;
  zel_set_gp_size(output_zel, static_cast<unsigned>(small_data_size));
  emulation_set_output_arch();
  // Each of these flags is either set or cleared, so whatever value it had before does not
  // survive. A relocatable output is not marked as paged, even with demand_paged on.
  if (config.demand_paged && !link_info.relocatable) output_zel->flags |= D_PAGED;
  else output_zel->flags &= ~D_PAGED;
  if (config.text_readonly) output_zel->flags |= WP_TEXT;
  else output_zel->flags &= ~WP_TEXT;
  if (link_info.traditional_format) output_zel->flags |= ZEL_TRADITIONAL_FORMAT;
  else output_zel->flags &= ~ZEL_TRADITIONAL_FORMAT;
}

// The first output statement opens the file; later ones find output_zel set and are passed over.
// Target statements met on the walk change current_input_target, which is why lang_link_pass
// resets it before loading.
void output_opener(lang_statement_union_type* s) {
  if (s->header.type == lang_target_statement_enum)
    current_input_target = s->target_statement.target;
  else if (s->header.type == lang_output_statement_enum && !output_zel)
    open_output(s->output_statement.name);
}

void quiet_error_handler(const char*, ...);

void check_inputs() {
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next) {
    zel* in = f->input_statement.the_zel;
    const zel_arch_info* compat =
        zel_arch_get_compatible(in, output_zel, command_line.accept_unknown_input_arch);
    // Applies when relocations are carried into the output. An input without relocations passes
    // this test even if its format differs.
    if ((link_info.relocatable || link_info.emit_relocations) &&
        (!compat || in->target->flavour != output_zel->target->flavour) && (in->flags & HAS_RELOC))
      link_report("%P%F: Relocatable linking with relocations from format %s (%B) to format %s (%B) is not supported\n",
                  in->target->name, in, output_zel->target->name, output_zel);
    // An incompatible input skips the merge below, and with mismatch warnings off it does so
    // silently.
    if (!compat) {
      if (command_line.warn_mismatch)
        link_report("%P%X: %s architecture of input file `%B' is incompatible with %s output\n",
                    zel_printable_name(in), in, zel_printable_name(output_zel));
    } else if (in->sections) {
      zel_error_handler_type saved = nullptr;
      // The merge still runs when warnings are off, but with its messages swallowed and its
      // failure ignored. The old handler is put back before the next input.
      if (!command_line.warn_mismatch) saved = zel_set_error_handler(quiet_error_handler);
      bool ok = zel_merge_private_zel_data(in, output_zel);
      if (saved) zel_set_error_handler(saved);
      if (!ok && command_line.warn_mismatch)
        link_report("%P%X: failed to merge target specific data of file %B\n", in);
    }
  }
}

// Lowest alignment power that the current traversal accepts; it passes the limit from
// allocate_commons to its callback.
int common_pass_power;

void quiet_error_handler(const char*, ...) {}

// Gives one common symbol space at the end of its section and turns it into a defined symbol. It
// returns true on every path so that the traversal goes on to the remaining entries.
bool allocate_common(zel_link_hash_entry* h, void*) {
  if (h->type != zel_link_entry_common) return true;
  unsigned power = h->u.c.common_info->alignment_power;
  // Symbols below the current limit wait for a later pass. Those placed by an earlier pass are
  // defined by now and stop at the type test above.
  if (config.sort_common && static_cast<int>(power) < common_pass_power) return true;
  // The common fields are read out before the entry becomes a defined one, which is described by
  // u.def instead.
  zel_section* s = h->u.c.common_info->section;
  zel_size_type size = h->u.c.common_size;
  lang_map_common_symbol(h->root.string, size, s->owner);
  // With octets_shift 0, power 2 and a section size of 5, align is 4 and the size rounds up to 8.
  // A 4-byte symbol then gets value 8 and the section grows to 12.
  zel_vma align = static_cast<zel_vma>(1) << (power + octets_shift);
  s->size = (s->size + align - 1) & ~(align - 1);
  // The section must be at least as strictly aligned as its strictest symbol, or the offsets
  // rounded here would not give aligned addresses.
  if (power > s->alignment_power) s->alignment_power = power;
  h->type = zel_link_entry_defined;
  h->u.def.section = s;
  h->u.def.value = s->size;
  s->size += size;
  s->flags |= SEC_ALLOC;
  s->flags &= ~SEC_IS_COMMON;
  return true;
}

void allocate_commons() {
  // no_define_common overrides define_common. A relocatable link leaves commons unallocated unless
  // define_common asks for it.
  if (command_line.no_define_common) return;
  if (link_info.relocatable && !command_line.define_common) return;
  if (config.sort_common) {
    // Going from strict to loose alignment saves padding: a 1-byte symbol followed by an 8-byte
    // one of power 3 takes 16 bytes, the reverse order 9. The first pass also takes powers above
    // 4.
    for (common_pass_power = 4; common_pass_power >= 0; --common_pass_power)
      zel_link_hash_traverse(link_info.hash, allocate_common, nullptr);
  } else {
    common_pass_power = 0;
    zel_link_hash_traverse(link_info.hash, allocate_common, nullptr);
  }
}

// Serves references such as ".startof..data" for section ".data". The lookups create no entries
// and only undefined symbols are filled in, so unreferenced names stay out of the table and
// existing definitions are kept. It needs settled section addresses and sizes.
void define_startof_sizeof() {
  if (link_info.relocatable) return;
  for (zel_section* s = output_zel->sections; s; s = s->next) {
    std::string start = std::string(".startof.") + s->name, size = std::string(".sizeof.") + s->name;
    zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, start.c_str(), false, false, true);
    if (h && h->type == zel_link_entry_undefined) {
      h->type = zel_link_entry_defined;
      h->u.def.value = s->vma;
      h->u.def.section = &zel_abs_section;
    }
    h = zel_link_hash_lookup(link_info.hash, size.c_str(), false, false, true);
    if (h && h->type == zel_link_entry_undefined) {
      h->type = zel_link_entry_defined;
      // Converts octets to addressable units: with a shift of 1, 6 octets become 3.
      h->u.def.value = s->size >> octets_shift;
      h->u.def.section = &zel_abs_section;
    }
  }
}

void check_section_addresses() {
  // A single section has nothing to overlap, but region overflows are still reported.
  if (output_zel->section_count <= 1) {
    lang_report_region_overflows();
    return;
  }
  std::vector<zel_section*> v;
  for (zel_section* s = output_zel->sections; s; s = s->next) {
    // Sections that are not loaded are left out, as is thread-local data without contents, which
    // takes no room of its own in the load image. Empty sections must go too, since their computed
    // end would lie before their start.
    if (!(s->flags & SEC_ALLOC) || (s->flags & SEC_NEVER_LOAD)) continue;
    if ((s->flags & SEC_THREAD_LOCAL) && !(s->flags & SEC_HAS_CONTENTS)) continue;
    if (s->size == 0) continue;
    v.push_back(s);
  }
  // Ordered by load address, with the id settling ties so that the messages come in a stable
  // order.
  std::stable_sort(v.begin(), v.end(), [](zel_section* a, zel_section* b) {
    return a->lma != b->lma ? a->lma < b->lma : a->id < b->id;
  });
  // Comparing neighbours is enough to detect that an overlap exists: if a section reaches into a
  // later one, it also reaches the one right after it. Overlapping pairs further apart get no
  // message of their own.
  for (size_t i = 1; i < v.size(); ++i) {
    zel_section* p = v[i - 1];
    zel_section* n = v[i];
    // Ends are inclusive: load address 0x1000 with size 0x200 ends at 0x11ff, so a section at
    // 0x1200 does not collide.
    zel_vma p_end = p->lma + (p->size >> octets_shift) - 1;
    zel_vma n_end = n->lma + (n->size >> octets_shift) - 1;
    if (n_end >= p->lma && n->lma <= p_end)
      link_report("%X%P: section %s [%V -> %V] overlaps section %s [%V -> %V]\n", n->name, n->lma,
                  n_end, p->name, p->lma, p_end);
  }
  lang_report_region_overflows();
}

// Tries the entry name as a symbol, then as a number, then falls back to the start of the entry
// section, and otherwise leaves the start address unset.
void set_entry_address() {
  bool warn = true;
  // A missing symbol is worth a warning only if the name was asked for and the output is neither
  // relocatable nor shared.
  if (!entry_symbol_name) {
    entry_symbol_name = default_entry_name;
    warn = false;
  } else if (link_info.relocatable || link_info.shared) {
    warn = false;
  }
  zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, entry_symbol_name, false, false, true);
  // A symbol whose section has no output section has no final address, so it is treated like a
  // missing one.
  if (h && (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined) &&
      h->u.def.section->output_section) {
    // Value 0x10 in an input section at offset 0x200 of an output section at 0x8048000 gives
    // 0x8048210.
    zel_vma start = h->u.def.value + h->u.def.section->output_offset +
                    h->u.def.section->output_section->vma;
    if (!zel_set_start_address(output_zel, start))
      link_report("%P%F:%s: can't set start address\n", entry_symbol_name);
    return;
  }
  char* end;
  zel_vma value = static_cast<zel_vma>(strtoul(entry_symbol_name, &end, 0));
  bool ok;
  // The whole name must parse as a number: "0x8048000" is taken, "12ab" is not. Base 0 also reads
  // a leading 0 as octal.
  if (*entry_symbol_name && !*end) {
    ok = zel_set_start_address(output_zel, value);
  } else if (zel_section* text = zel_get_section_by_name(output_zel, entry_section_name)) {
    if (warn)
      link_report("%P: warning: cannot find entry symbol %s; defaulting to %V\n", entry_symbol_name,
                  text->vma);
    ok = zel_set_start_address(output_zel, text->vma);
  } else {
    if (warn)
      link_report("%P: warning: cannot find entry symbol %s; not setting start address\n",
                  entry_symbol_name);
    return;
  }
  if (!ok) link_report("%P%F: can't set start address\n");
}

// --version-exports-section: each input's ".exports" section is a list of NUL-ended
// symbol names to export. They become the globals of one version node (named by the
// option) whose locals are "*"; the sections themselves are kept out of the output.
void version_exports_section() {
  zel_version_expr* globals = nullptr;
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next) {
    zel* in = f->input_statement.the_zel;
    zel_section* sec = in ? zel_get_section_by_name(in, ".exports") : nullptr;
    if (!sec) continue;
    size_t len = sec->size;
    // The extra byte ends the last name even if the section data does not, which keeps strlen
    // inside the buffer.
    char* contents = static_cast<char*>(stat_alloc(len + 1));
    if (len && !zel_get_section_contents(in, sec, contents, 0, len))
      link_report("%X%P: unable to read .exports section contents\n");
    contents[len] = '\0';
    // Steps over each name and its NUL. For "foo", NUL, NUL, "bar" the offsets are 0, 4 and 5, and
    // the empty name at 4 is skipped.
    for (size_t p = 0; p < len; p += strlen(contents + p) + 1)
      if (contents[p]) globals = vers_new_pattern(globals, contents + p, "C", false);
    sec->flags |= SEC_EXCLUDE | SEC_KEEP;
  }
  // The node is registered even if no input had names to export; then everything is local.
  zel_version_expr* locals = vers_new_pattern(nullptr, "*", "C", false);
  vers_register_node(command_line.version_exports_section, vers_new_node(globals, locals), nullptr);
}

}  // namespace

// Has no effect without a replacement vector or before open_output has recorded the named one.
// Inputs of other formats keep their own vector.
void adopt_output_vector(zel* input) {
  if (link_output_vector && input && named_output_vector && input->target == named_output_vector)
    input->target = link_output_vector;
}

void lang_link_pass() {
  if (link_info.dynamic_list) vers_finalize_head(&link_info.dynamic_list->head);
  current_input_target = default_target_name;
  lang_walk_all_statements(output_opener);
  unsigned octets = zel_octets_per_byte(output_zel);
  // The shift can stand in for a division only if the count is a power of two: 1 octet gives 0, 2
  // octets give 1.
  VINDER_ASSERT(octets && !(octets & (octets - 1)));
  octets_shift = zel_log2(octets);
  emulation_create_output_section_statements();
  // Entered before loading, so that the references are already there when archives are searched.
  // This needs the hash table that open_output made.
  for (name_list* n = required_symbols; n; n = n->next) lang_make_undefined_symbol(n->name);
  if (!zel_section_already_linked_table_init()) link_report("%P%F: Failed to create hash table\n");
  current_input_target = default_target_name;
  lang_load_inputs(statement_list.head, false);
  lang_gc_roots_init();
  emulation_after_open();
  // The table is needed while inputs are being added, including any the after_open hook brings in,
  // and can go after that.
  zel_section_already_linked_table_free();
  check_inputs();
  if (command_line.version_exports_section) version_exports_section();
  lang_build_constructor_sets();
  {
    lang_walk_phase phase;
    lang_mark_kept_sections(statement_list.head);
  }
  // Uses the list from lang_gc_roots_init and has to come before zel_gc_sections, which would
  // otherwise not see SEC_KEEP on the root sections.
  lang_keep_root_sections();
  if (link_info.relocatable)
    for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
      for (zel_section* s = f->input_statement.the_zel->sections; s; s = s->next)
        if (!(s->flags & SEC_DEBUGGING)) s->flags &= ~SEC_EXCLUDE;
  if (link_info.gc_sections) zel_gc_sections(output_zel, &link_info);
  // Has to precede the mapping, because it grows the sections that hold commons and makes them
  // allocated.
  allocate_commons();
  lang_apply_sort_option(statement_list.head);
  {
    lang_walk_phase phase;
    lang_map_inputs(statement_list.head, abs_output_section);
  }
  lang_place_unplaced_sections();
  if (!link_info.relocatable) {
    zel_merge_sections(output_zel, &link_info);
    if (zel_section* text = zel_get_section_by_name(output_zel, ".text")) {
      if (config.text_readonly) text->flags |= SEC_READONLY;
      else text->flags &= ~SEC_READONLY;
    }
  }
  // Runs before sizing because the hook can still change what is laid out:
  // default_before_allocation drops empty output sections and i386linux sizes its dynamic
  // sections.
  emulation_before_allocation();
  lang_record_program_headers();
  lang_size_all_sections(nullptr, !command_line.relax);
  if (command_line.relax) {
    // The pass count is copied first, since link_info.relax_pass is then reused as the number of
    // the current pass.
    int passes = link_info.relax_pass;
    link_info.relax_pass = 0;
    for (int i = 0; i < passes; ++i) {
      // Starts at -1 so that the increment in the loop makes the first trip number 0.
      link_info.relax_trip = -1;
      bool again;
      do {
        ++link_info.relax_trip;
        again = false;
        // Each trip assigns addresses from the last sizes, resets the regions so their use is
        // counted afresh, and sizes again. It repeats until sizing no longer sets again.
        lang_assign_final();
        lang_reset_regions();
        lang_size_all_sections(&again, false);
      } while (again);
      ++link_info.relax_pass;
    }
    // One closing round without relaxation settles the layout on the sizes the last trip left.
    lang_assign_final();
    lang_reset_regions();
    lang_size_all_sections(nullptr, true);
  }
  emulation_after_allocation();
  // Placed between the last sizing and the final assignments, so the values are current and script
  // expressions can use them.
  define_startof_sizeof();
  lang_assign_final();
  emulation_finish();
  if (!link_info.relocatable && command_line.check_sections) check_section_addresses();
  set_entry_address();
}

void lang_free_link_table() {
  // Does nothing if no table was made, and clearing the pointer makes a second call harmless.
  if (link_info.hash == nullptr || free_link_table == nullptr) return;
  free_link_table(link_info.hash);
  link_info.hash = nullptr;
}
