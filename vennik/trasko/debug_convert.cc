// --debugging: the input's debugging information read into the generic debugging model,
// and the model written back as ".stab" and ".stabstr" in ELF and COFF outputs, or as
// the ".debug" record stream of IEEE-695 outputs.
#include <cstdlib>

#include "vennik/common/common.h"
#include "vennik/debug/ieee.h"
#include "vennik/debug/read.h"
#include "vennik/debug/stabs_write.h"
#include "vennik/trasko/copier.h"
#include "zel/flags.h"
#include "zel/target.h"

debug_model* copier_read_debugging(zel* input, zel_symbol** symbols, long count) {
  return read_debugging_model(input, symbols, count);
}

void copier_free_debugging(debug_model* model) {
  if (model != nullptr) debug_model_free(model);
}

namespace {

// A new debugging section of the output with its bytes, written later.
bool add_debugging_section(zel* output, const char* name, unsigned alignment, uint8_t* bytes,
                           size_t size, const char* output_name,
                           std::vector<section_addition>* contents) {
  section_addition add;
  add.name = name;
  add.contents.assign(bytes, bytes + size);
  free(bytes);
  add.section = zel_make_section_with_flags(output, name,
                                            SEC_HAS_CONTENTS | SEC_READONLY | SEC_DEBUGGING);
  if (add.section == nullptr || !zel_set_section_size(output, add.section, size)) {
    warn_message("%s: can't create debugging section: %s", output_name,
                 zel_errmsg(zel_get_error()));
    return false;
  }
  add.section->alignment_power = alignment;
  contents->push_back(std::move(add));
  return true;
}

}  // namespace

bool copier_write_debugging(zel* output, debug_model* model, const char* output_name,
                            std::vector<section_addition>* contents) {
  zel_flavour flavour = output->target->flavour;
  // The writer reports its own failures.
  if (flavour == zel_target_ieee_flavour) return write_ieee_debug_section(output, model);
  if (flavour != zel_target_elf_flavour && flavour != zel_target_coff_flavour) {
    warn_message("%s: don't know how to write debugging information for %s", output_name,
                 output->target->name);
    return false;
  }
  uint8_t* symbols = nullptr;
  uint8_t* strings = nullptr;
  size_t symbols_size = 0, strings_size = 0;
  if (!write_stabs_in_sections_debugging_info(output, model, &symbols, &symbols_size, &strings,
                                              &strings_size, output_name))
    return false;
  if (!add_debugging_section(output, ".stab", 2, symbols, symbols_size, output_name, contents)) {
    free(strings);
    return false;
  }
  return add_debugging_section(output, ".stabstr", 0, strings, strings_size, output_name,
                               contents);
}
