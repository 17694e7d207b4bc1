// Copying one object: format, start address and flags, architecture, sections, added
// sections and the debug link, gap filling and padding, the symbol table, contents, and
// the private data of the format.
#include <algorithm>
#include <cstring>
#include <memory>

#include "vennik/common/common.h"
#include "vennik/trasko/copier.h"
#include "vennik/trasko/object_copy.h"
#include "vennik/trasko/reloc_convert.h"
#include "zel/elf/elf_data.h"

// Copies one opened object to an output in two stages: first the header, symbols, section layout
// and sizes are settled, then the contents are written. copy_one_object drives the steps and
// publishes its object_copy through in_progress, where the per-section callbacks reach it with
// current_copy. Added sections, the debug link and the gaps must have their final sizes before
// contents are set. A step fails either by returning false or by setting copier_status, which is
// checked once the input's sections have been copied.
const char* copier_output_name = nullptr;

namespace {

// Points at a local of copy_one_object and is null outside that call, so current_copy may be used
// only from code that runs beneath it.
object_copy* in_progress = nullptr;

constexpr zel_size_type kGapChunk = 8192;

// Gaps added after sections, by gap filling and padding.
struct added_gap {
  zel_section* section;
  // The size before growth is also the offset where filling starts. A section grown from 0x30 to
  // 0x100 bytes has old_size 0x30 and gap 0xd0.
  zel_size_type old_size;
  zel_size_type gap;
};

// Creates and sizes the sections but leaves their bytes for later: add.section remembers where
// copy_one_object must put them. A name the output already has is an error.
bool add_sections(zel* output) {
  for (section_addition& add : section_additions) {
    section_request* request = find_section_request(add.name.c_str(), false);
    if (request != nullptr) request->used = true;
    // Requested flags replace the default of read-only data, but SEC_HAS_CONTENTS is kept because
    // bytes will be written to the section.
    uint32_t flags = request != nullptr && request->set_flags ? request->flags | SEC_HAS_CONTENTS
                                                              : SEC_HAS_CONTENTS | SEC_READONLY | SEC_DATA;
    if (zel_get_section_by_name(output, add.name.c_str()) != nullptr) {
      warn_message("can't add section '%s' - it already exists!", add.name.c_str());
      return false;
    }
    add.section = zel_make_section_with_flags(output, add.name.c_str(), flags);
    if (add.section == nullptr) {
      warn_message("can't create section `%s': %s", add.name.c_str(), zel_errmsg(zel_get_error()));
      return false;
    }
    if (!zel_set_section_size(output, add.section, add.contents.size())) {
      report_library_error(zel_get_archive_filename(output));
      return false;
    }
    // A new section has no earlier address to move, so a "+" or "-" change is stored as the
    // address itself, just like "=". The VMA sets both addresses first and an LMA request then
    // overrides the second: 0x1000 and 0x8000 give vma 0x1000, lma 0x8000.
    if (request != nullptr && request->change_vma != CHANGE_IGNORE) {
      add.section->vma = add.section->lma = request->vma_val;
      add.section->address_set_by_user = 1;
    }
    if (request != nullptr && request->change_lma != CHANGE_IGNORE) add.section->lma = request->lma_val;
  }
  return true;
}

// Grows loaded sections over the gaps between them and the last one up to the pad-to
// address; the gaps are written after the contents.
void fill_gaps(zel* output, std::vector<added_gap>* gaps) {
  // Sorting a separate vector of pointers leaves the output's own section list in its order.
  std::vector<zel_section*> sections;
  for (zel_section* s = output->sections; s != nullptr; s = s->next) sections.push_back(s);
  std::stable_sort(sections.begin(), sections.end(), section_load_order);
  const uint32_t loaded = SEC_LOAD | SEC_HAS_CONTENTS;
  if (settings.gap_fill_set) {
    for (size_t i = 0; i + 1 < sections.size(); ++i) {
      zel_section* s = sections[i];
      if ((s->flags & loaded) != loaded) continue;
      zel_vma end = s->lma + s->size;
      // Sections that touch or overlap have no gap. With lma 0x1000, size 0x30 and the next
      // section at 0x1100, the section grows to 0x100 bytes.
      if (end >= sections[i + 1]->lma) continue;
      zel_size_type old = s->size;
      if (!zel_set_section_size(output, s, sections[i + 1]->lma - s->lma)) {
        warn_message("Can't fill gap after %s: %s", s->name, zel_errmsg(zel_get_error()));
        // The status makes copy_one_object fail after the section data has been walked, before any
        // gap is written.
        copier_status = 1;
        break;
      }
      gaps->push_back({s, old, s->size - old});
    }
  }
  if (settings.pad_to_set && !sections.empty()) {
    zel_section* last = sections.back();
    // Padding only grows the last section; one that already reaches the address is left as it is.
    if (last->lma + last->size < settings.pad_to) {
      zel_size_type old = last->size;
      if (!zel_set_section_size(output, last, settings.pad_to - last->lma)) {
        warn_message("Can't add padding to %s: %s", last->name, zel_errmsg(zel_get_error()));
        copier_status = 1;
      } else {
        auto grown = std::find_if(gaps->begin(), gaps->end(), [&](const added_gap& g) { return g.section == last; });
        if (grown != gaps->end())
          grown->gap = last->size - grown->old_size;
        else
          gaps->push_back({last, old, last->size - old});
      }
    }
  }
}

// Writes the fill byte behind the old end of each grown section, in chunks so that a large gap
// needs no large buffer. A gap of 20000 bytes takes writes of 8192, 8192 and 3616.
bool write_gaps(zel* output, const std::vector<added_gap>& gaps) {
  std::vector<uint8_t> fill(kGapChunk, settings.gap_fill);
  for (const added_gap& g : gaps) {
    for (zel_size_type done = 0; done < g.gap;) {
      zel_size_type amount = std::min(g.gap - done, kGapChunk);
      if (!zel_set_section_contents(output, g.section, fill.data(), g.old_size + done, amount)) {
        report_library_error(zel_get_archive_filename(output));
        return false;
      }
      done += amount;
    }
  }
  return true;
}

void mark_reloc_symbols(zel* input, zel_section* section, void* symbols) {
  mark_reloc_symbols_used(input, section, static_cast<zel_symbol**>(symbols));
}

}  // namespace

object_copy& current_copy() { return *in_progress; }

bool copy_one_object(zel* input, zel* output) {
  object_copy copy;
  in_progress = &copy;
  // Clears in_progress on every return path, so the pointer does not outlive `copy`.
  struct reset {
    ~reset() { in_progress = nullptr; }
  } reset_at_end;

  // Formats without a byte order of their own pass on either side; two known orders must agree.
  if (input->target->byteorder != ZEL_ENDIAN_UNKNOWN && output->target->byteorder != ZEL_ENDIAN_UNKNOWN &&
      input->target->byteorder != output->target->byteorder)
    fatal_message("Unable to change endianness of input file(s)");
  if (!zel_set_format(output, input->format)) {
    report_library_error(zel_get_archive_filename(output));
    return false;
  }
  if (settings.verbose)
    printf("copy from `%s' [%s] to `%s' [%s]\n", zel_get_archive_filename(input), input->target->name,
           output->filename, output->target->name);

  zel_vma start = 0;
  if (!settings.extract_symbol)
    start = (settings.set_start_set ? settings.set_start : input->start_address) + settings.change_start;
  if (input->format != zel_core) {
    // Clearing comes after setting, so a bit in both masks ends up clear. Flags the output format
    // does not know are then dropped.
    uint32_t flags = ((input->flags | settings.flags_to_set) & ~settings.flags_to_clear) &
                     output->target->object_flags;
    if (!zel_set_start_address(output, start) || !zel_set_file_flags(output, flags)) {
      report_library_error(zel_get_archive_filename(input));
      return false;
    }
  }

  // A refused machine is tolerated when the input's format was named explicitly and the output
  // still has the same architecture.
  if (!zel_set_arch_mach(output, zel_get_arch(input), zel_get_mach(input)) &&
      (input->target_defaulted || zel_get_arch(input) != zel_get_arch(output))) {
    if (zel_get_arch(input) == zel_arch_unknown)
      warn_message("Unable to recognise the format of the input file `%s'", zel_get_archive_filename(input));
    else
      warn_message("Warning: Output file cannot represent architecture `%s'", zel_printable_name(input));
    return false;
  }
  if (!zel_set_format(output, input->format)) {
    report_library_error(zel_get_archive_filename(input));
    return false;
  }

  // The symbols are read before the section walk, so the callbacks can find them in
  // current_copy().
  if (!read_input_symbols(input, &copy.input_symbols)) return false;
  zel_symbol** isympp = copy.input_symbols.symbols;

  zel_map_over_sections(input, setup_section, output);
  if (!settings.extract_symbol && !section_sizes_fit(input)) return false;
  // Symbols are written at their section's address plus their value: a relocatable
  // object turned into a.out needs the addresses the a.out reader will give its sections.
  if (output->target->flavour == zel_target_aout_flavour &&
      input->target->flavour != zel_target_aout_flavour && !(input->flags & EXEC_P) &&
      !settings.extract_symbol)
    place_aout_object_sections(output);

  if (!zel_copy_private_header_data(input, output)) {
    warn_message("%s: error in %s: %s", zel_get_archive_filename(input), "private header data",
                 zel_errmsg(zel_get_error()));
    copier_status = 1;
  }

  // Added sections come before the debug link and the gap filling so that both take them into
  // account.
  if (!add_sections(output)) return false;

  zel_section* debuglink = nullptr;
  if (!settings.debuglink_filename.empty()) {
    debuglink = zel_create_rez_debuglink_section(output, settings.debuglink_filename.c_str());
    if (debuglink == nullptr) {
      report_library_error(settings.debuglink_filename.c_str());
      return false;
    }
    if (output->target->flavour == zel_target_coff_flavour) {
      // After the highest section, on a page boundary.
      zel_vma highest_end = 0;
      bool any = false;
      for (zel_section* s = output->sections; s != nullptr; s = s->next) {
        if (s == debuglink || s->vma == 0) continue;
        if (!any || s->vma + s->size > highest_end) highest_end = s->vma + s->size;
        any = true;
      }
      // The end is rounded up to 0x1000: 0x5234 gives 0x6000, and 0x6000 stays. With no placed
      // section the result is 0x1000. Above 0xfffff000 rounding would pass 32 bits, so the place
      // is held at 0xffffffff.
      zel_vma place = !any ? 0x1000 : highest_end > 0xfffff000u ? 0xffffffffu : (highest_end + 0xfff) & ~0xfffu;
      debuglink->vma = debuglink->lma = place;
    }
  }

  std::vector<added_gap> gaps;
  if ((settings.gap_fill_set || settings.pad_to_set) && output->section_count != 0) fill_gaps(output, &gaps);

  std::unique_ptr<debug_model, void (*)(debug_model*)> model(nullptr, copier_free_debugging);
  // Debugging information is read with the unfiltered input symbols. A null model means there is
  // nothing to convert, and the writing step below is skipped.
  if (settings.convert_debugging)
    model.reset(copier_read_debugging(input, isympp, copy.input_symbols.count));

  zel_symbol** osympp = isympp;
  long osymcount = copy.input_symbols.count;
  bool select = settings.strip == STRIP_DEBUG || settings.strip == STRIP_UNNEEDED ||
                settings.strip == STRIP_NONDEBUG || settings.strip == STRIP_ALL ||
                symbol_selection_requested();
  if (select) {
    // Marks symbols that relocations use before the filter decides what to keep. STRIP_ALL goes
    // without the marks.
    if (settings.strip != STRIP_ALL) zel_map_over_sections(input, mark_reloc_symbols, isympp);
    filter_symbols(input, output, copy.input_symbols, &copy.output_symbols);
    osympp = copy.output_symbols.symbols;
    osymcount = copy.output_symbols.count;
  }

  std::vector<section_addition> debugging_sections;
  if (settings.convert_debugging && model != nullptr &&
      !copier_write_debugging(output, model.get(),
                              copier_output_name ? copier_output_name : output->filename,
                              &debugging_sections)) {
    copier_status = 1;
    return false;
  }

  // The lists name kept symbols, so they can be set only after filtering has chosen the final
  // table.
  if (!set_symbol_lists(output, {osympp, osymcount})) return false;
  zel_set_symtab(output, osympp, static_cast<unsigned>(osymcount));
  zel_map_over_sections(input, copy_section_data, output);
  if (copier_status != 0) return false;  // a section's contents could not be copied

  for (const section_addition& add : section_additions) {
    if (!zel_set_section_contents(output, add.section, add.contents.data(), 0, add.contents.size())) {
      report_library_error(zel_get_archive_filename(output));
      return false;
    }
  }
  for (const section_addition& add : debugging_sections) {
    if (!zel_set_section_contents(output, add.section, add.contents.data(), 0, add.contents.size())) {
      warn_message("%s: can't set debugging section contents: %s", zel_get_archive_filename(output),
                   zel_errmsg(zel_get_error()));
      copier_status = 1;
      return false;
    }
  }
  if (debuglink != nullptr &&
      !zel_fill_in_rez_debuglink_section(output, debuglink, settings.debuglink_filename.c_str())) {
    report_library_error(settings.debuglink_filename.c_str());
    return false;
  }
  // The fill starts at the old sizes, behind the bytes copied above, and so overwrites none of
  // them.
  if (!write_gaps(output, gaps)) return false;
  if (settings.extract_symbol) return true;

  if (!zel_copy_private_zel_data(input, output)) {
    warn_message("%s: error copying private ZEL data: %s", output->filename, zel_errmsg(zel_get_error()));
    return false;
  }
  // Zero means that no alternative was asked for; the option parser refuses it as a value.
  if (settings.use_alt_mach_code != 0 &&
      !zel_alt_mach_code(output, static_cast<int>(settings.use_alt_mach_code))) {
    warn_message("this target does not support %lu alternative machine codes", settings.use_alt_mach_code);
    if (output->target->flavour == zel_target_elf_flavour) {
      warn_message("treating that number as an absolute e_machine value instead");
      // An ELF header can hold the number directly. The field has 16 bits, so the cast keeps the
      // low 16.
      elf_elfheader(output)->e_machine = static_cast<uint16_t>(settings.use_alt_mach_code);
    } else {
      warn_message("ignoring the alternative value");
    }
  }
  return true;
}
