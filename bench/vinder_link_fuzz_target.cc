// libFuzzer target: the bytes are an i386 ELF object; its symbols are added to an ELF
// link (COMDAT groups, the relocation scan), its allocated sections placed one after the
// other from 0x08048000 with the linker-made ones, and the final link writes an
// executable. Every bad input must end in a failure or a message, never a crash. Built and
// run by bench/vinder_link_fuzz. FUZZ_LINK_VECTOR names the output vector (default
// elf32-i386): elf32-i386-vxworks links through the VxWorks back end (handed to the output
// as a program built on the linker's library does), binary through the generic final link,
// which evaluates complex relocation symbols in the relocated contents.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/elf/elf_link.h"
#include "zel/elf/vectors.h"
#include "zel/link/already_linked.h"
#include "zel/target.h"
#include "zel/zel.h"

namespace {

bool yes_add(zel_link_info*, zel*, const char*) { return true; }
bool yes_multiple(zel_link_info*, const char*, zel*, zel_section*, zel_vma, zel*, zel_section*,
                  zel_vma) {
  return true;
}
bool yes_common(zel_link_info*, const char*, zel*, zel_link_entry_type, zel_vma, zel*,
                zel_link_entry_type, zel_vma) {
  return true;
}
bool yes_set(zel_link_info*, zel_link_hash_entry*, zel_reloc_code, zel*, zel_section*, zel_vma) {
  return true;
}
bool yes_constructor(zel_link_info*, bool, const char*, zel*, zel_section*, zel_vma) { return true; }
bool yes_undefined(zel_link_info*, const char*, zel*, zel_section*, zel_vma, bool) { return true; }
bool yes_overflow(zel_link_info*, zel_link_hash_entry*, const char*, const char*, zel_vma, zel*,
                  zel_section*, zel_vma) {
  return true;
}
bool yes_dangerous(zel_link_info*, const char*, zel*, zel_section*, zel_vma) { return true; }
bool yes_unattached(zel_link_info*, const char*, zel*, zel_section*, zel_vma) { return true; }
bool yes_warning(zel_link_info*, const char*, const char*, zel*, zel_section*, zel_vma) {
  return true;
}
void quiet(const char*, ...) {}

// The input being linked, for the internal-error report below.
std::string current_input;

// Copies file `from` to `to`.
void copy_file(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return;
  if (FILE* out = std::fopen(to.c_str(), "wb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) std::fwrite(buf, 1, n, out);
    std::fclose(out);
  }
  std::fclose(in);
}

// The library's messages go nowhere, but an internal error or a failed assertion is
// noted in FUZZ_ABORT_LOG when that names a file, with the input that led to it kept
// beside the log (an internal error ends the process, so the fuzzer cannot keep it).
void library_message(const char* format, ...) {
  bool internal = std::strstr(format, "internal error") != nullptr;
  if (!internal && !std::strstr(format, "assertion fail")) return;
  const char* log = std::getenv("FUZZ_ABORT_LOG");
  if (!log) return;
  if (FILE* f = std::fopen(log, "a")) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(f, format, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fclose(f);
  }
  copy_file(current_input, std::string(log) + (internal ? ".internal-error-input" : ".assertion-input"));
}

const zel_link_callbacks callbacks = [] {
  zel_link_callbacks c{};
  c.add_archive_element = yes_add;
  c.multiple_definition = yes_multiple;
  c.multiple_common = yes_common;
  c.add_to_set = yes_set;
  c.constructor = yes_constructor;
  c.undefined_symbol = yes_undefined;
  c.reloc_overflow = yes_overflow;
  c.reloc_dangerous = yes_dangerous;
  c.unattached_reloc = yes_unattached;
  c.warning = yes_warning;
  c.message = quiet;
  c.info = quiet;
  c.map_info = quiet;
  return c;
}();

// Gives every allocated section of `file` an output section of its name, in order.
void place(zel* out, zel* file, zel_vma* dot) {
  for (zel_section* s = file->sections; s; s = s->next) {
    if (!(s->flags & SEC_ALLOC) || (s->flags & (SEC_EXCLUDE | SEC_GROUP)) ||
        s->output_section == &zel_abs_section || s->output_section)
      continue;
    zel_section* os = zel_get_section_by_name(out, s->name);
    if (!os) os = zel_make_section_with_flags(out, s->name, s->flags & ~SEC_LINKER_CREATED);
    if (!os) continue;
    zel_vma align = static_cast<zel_vma>(1) << (s->alignment_power > 12 ? 12 : s->alignment_power);
    *dot = (*dot + align - 1) & ~(align - 1);
    if (os->size == 0) os->vma = os->lma = *dot;
    s->output_section = os;
    s->output_offset = *dot - os->vma;
    os->size = s->output_offset + s->size;
    *dot += s->size;
    // Only sections with contents get a link order, as the linker gives them.
    if (!((os->flags & SEC_HAS_CONTENTS) ||
          ((os->flags & SEC_LOAD) && (os->flags & SEC_THREAD_LOCAL))))
      continue;
    zel_link_order* o = zel_new_link_order(out, os);
    if (!o) continue;
    o->type = zel_indirect_link_order;
    o->offset = s->output_offset;
    o->size = s->size;
    o->u.indirect.section = s;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vinder_link_fuzz.XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  static bool ready = false;
  if (!ready) {
    zel_set_error_handler(library_message);
    ready = true;
  }
  const std::string in_path = dir + "/in.o", out_path = dir + "/out";
  current_input = in_path;
  FILE* f = std::fopen(in_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static const char* const vector = [] {
    const char* v = std::getenv("FUZZ_LINK_VECTOR");
    return v && *v ? v : "elf32-i386";
  }();
  static const bool vxworks = std::strcmp(vector, "elf32-i386-vxworks") == 0;
  zel* in = zel_openr(in_path.c_str(), "elf32-i386");
  if (!in) return 0;
  if (!zel_check_format(in, zel_object)) {
    zel_close(in);
    return 0;
  }
  zel* out = zel_openw(out_path.c_str(), vxworks ? "elf32-i386" : vector);
  if (out && vxworks) out->target = &zel_elf32_i386_vxworks_vec;
  if (!out || !zel_set_format(out, zel_object)) {
    if (out) zel_close(out);
    zel_close(in);
    return 0;
  }
  out->flags |= EXEC_P | D_PAGED;
  zel_link_info info{};
  info.callbacks = &callbacks;
  info.output_file = out;
  info.executable = 1;
  info.input_files = in;
  info.input_files_tail = &in->link_next;
  info.hash = zel_link_hash_table_create(out);
  zel_section_already_linked_table_init();
  for (zel_section* s = in->sections; s; s = s->next) zel_section_already_linked(in, s, &info);
  info.eh_frame_header = 1;
  bool linked = false;
  if (info.hash && zel_link_add_symbols(in, &info)) {
    zel_vma dot = 0x08048100;
    // The .eh_frame of the input is parsed (and its FDEs dropped or kept) once it is
    // placed; sizing comes after.
    place(out, in, &dot);
    if (is_elf_hash_table(info.hash)) {
      zel_elf_discard_info(out, &info);
      zel_elf_size_dynamic_sections(out, nullptr, nullptr, nullptr, nullptr, &info, nullptr, nullptr);
      zel* dynobj = elf_hash_table(&info)->dynamic_file;
      if (dynobj && dynobj != in) place(out, dynobj, &dot);
    }
    linked = zel_final_link(out, &info);
  }
  zel_section_already_linked_table_free();
  // The output is written while the link table still holds the names of its symbols; a
  // failed link is given up unwritten, as the linker does, and so is a close that fails.
  const zel_target* vec = out->target;
  zel_elf_link_free_merge_info(&info);
  if (!linked || !zel_close(out)) zel_close_all_done(out);
  if (info.hash) vec->_zel_link_hash_table_free(info.hash);
  unlink(out_path.c_str());
  zel_close(in);
  return 0;
}
