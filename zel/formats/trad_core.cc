// Traditional Linux i386 core files ("trad-core"): the kernel's user area, padded to a
// page, then the data segment and the stack. Presented as three sections: the stack, the
// data segment, and a register section holding the user area.
#include <cstdlib>
#include <cstring>
#include <sys/user.h>

#include "zel/libzel/libzel.h"

namespace {

constexpr zel_vma kPage = 4096;
// The user area is read from the file straight into this struct, so the build must stop where the
// host's layout differs.
static_assert(sizeof(struct user) == 284, "the i386 user area");

// Allocated by the recogniser and owned by the file through private_data until it is closed.
struct trad_core_struct {
  zel_section* data_section;
  zel_section* stack_section;
  zel_section* reg_section;
  struct user u;
};

trad_core_struct* core(zel* file) { return static_cast<trad_core_struct*>(file->private_data); }

// Recognises the file by its sizes alone, as the layout has no magic number to test. Nothing is
// attached to the file until these checks pass, and a failure while making sections is undone, so
// other targets can still be tried.
const zel_target* trad_unix_core_file_p(zel* file) {
  struct user u;
  if (zel_seek(file, 0, SEEK_SET) != 0) return nullptr;
  if (zel_bread(&u, sizeof u, file) != sizeof u) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  if (u.u_dsize > 0x1000000 || u.u_ssize > 0x1000000) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  struct stat statbuf;
  if (zel_stat(file, &statbuf) < 0) return nullptr;
  // Computed in 64 bits, since two sizes at the limit give about 2^37 bytes. One data page and two
  // stack pages make (1 + 2 + 1) * 4096 = 16384, and files up to 20480 are accepted.
  uint64_t expected = (static_cast<uint64_t>(u.u_dsize) + u.u_ssize + 1) * kPage;
  uint64_t size = static_cast<uint64_t>(statbuf.st_size);
  if (size < expected || size > expected + kPage) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  auto* rawptr = static_cast<trad_core_struct*>(zel_zmalloc(sizeof(trad_core_struct)));
  if (rawptr == nullptr) return nullptr;
  rawptr->u = u;
  file->private_data = rawptr;

  // Each section is made only if the one before it was, so the single test of reg_section below
  // covers all three.
  rawptr->stack_section = zel_make_section_anyway_with_flags(
      file, ".stack", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  rawptr->data_section = rawptr->stack_section == nullptr
                             ? nullptr
                             : zel_make_section_anyway_with_flags(
                                   file, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  rawptr->reg_section = rawptr->data_section == nullptr
                            ? nullptr
                            : zel_make_section_anyway_with_flags(file, ".reg", SEC_HAS_CONTENTS);
  if (rawptr->reg_section == nullptr) {
    free(rawptr);
    file->private_data = nullptr;
    // Sections made before the failure are dropped too, or the next target would find them in the
    // list.
    zel_section_list_clear(file);
    return nullptr;
  }
  zel_section* data = rawptr->data_section;
  data->size = kPage * u.u_dsize;
  data->vma = static_cast<zel_vma>(u.start_code + kPage * u.u_tsize);
  data->contents_position = kPage;
  zel_section* stack = rawptr->stack_section;
  stack->size = kPage * u.u_ssize;
  stack->vma = static_cast<zel_vma>(u.start_stack);
  // The stack follows the data: with one data page it starts at 4096 + 4096 = 8192.
  stack->contents_position = kPage + static_cast<file_ptr>(kPage) * u.u_dsize;
  zel_section* reg = rawptr->reg_section;
  reg->size = kPage;
  // The negated pointer places address 0 of the section at the saved registers: for u_ar0 = 0x40,
  // offset 0x40.
  reg->vma = 0 - static_cast<zel_vma>(reinterpret_cast<uintptr_t>(u.u_ar0));
  reg->contents_position = 0;
  data->alignment_power = stack->alignment_power = reg->alignment_power = 2;
  return file->target;
}

char* trad_unix_core_file_failing_command(zel* file) {
  trad_core_struct* c = core(file);
  if (c == nullptr || c->u.u_comm[0] == '\0') return nullptr;
  // The command name is not always terminated inside its field.
  c->u.u_comm[sizeof c->u.u_comm - 1] = '\0';
  return c->u.u_comm;
}

// The signal is not looked up in the user area; -1 is the answer for every file.
int trad_unix_core_file_failing_signal(zel*) { return -1; }

bool trad_core_close_and_cleanup(zel* file) {
  // The struct is freed only once the file is settled as a core; for another format private_data
  // is left alone.
  if (file->format == zel_core) {
    free(file->private_data);
    file->private_data = nullptr;
  }
  return true;
}

// Starts from the generic template and replaces the entries that differ, so a slot not set here
// keeps the template's behaviour.
constexpr zel_target make_trad_core_vec() {
  zel_target t = zel_generic_target_template();
  t.name = "trad-core";
  t.flavour = zel_target_unknown_flavour;
  t.object_flags = 0x1bf;
  t.section_flags = 0x107;
  // The data has no byte order of its own: every accessor ends the process.
  t.zel_getx64 = t.zel_h_getx64 = _zel_swap_abort_get64;
  t.zel_getx_signed_64 = t.zel_h_getx_signed_64 = _zel_swap_abort_get_signed_64;
  t.zel_putx64 = t.zel_h_putx64 = _zel_swap_abort_put64;
  t.zel_getx32 = t.zel_h_getx32 = _zel_swap_abort_get32;
  t.zel_getx_signed_32 = t.zel_h_getx_signed_32 = _zel_swap_abort_get_signed_32;
  t.zel_putx32 = t.zel_h_putx32 = _zel_swap_abort_put32;
  // The 16-bit slots reuse the 32-bit functions, which makes no difference as they do not return.
  t.zel_getx16 = t.zel_h_getx16 = _zel_swap_abort_get32;
  t.zel_getx_signed_16 = t.zel_h_getx_signed_16 = _zel_swap_abort_get_signed_32;
  t.zel_putx16 = t.zel_h_putx16 = _zel_swap_abort_put32;
  t._zel_check_format[zel_core] = trad_unix_core_file_p;
  t._close_and_cleanup = trad_core_close_and_cleanup;
  t._zel_free_cached_info = zel_true;
  t._core_file_failing_command = trad_unix_core_file_failing_command;
  t._core_file_failing_signal = trad_unix_core_file_failing_signal;
  t._core_file_matches_executable_p = generic_core_file_matches_executable_p;
  return t;
}

}  // namespace

const zel_target zel_trad_core_vec = make_trad_core_vec();
