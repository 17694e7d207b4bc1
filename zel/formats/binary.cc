// Raw memory images ("binary"): reading gives one ".data" section holding the whole file
// and three symbols naming its start, end and size; writing lays the loadable sections
// out by load address, the lowest at file position 0. Only chosen by naming it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"

// Presents a raw image as an object with one section, and writes sections back as a flat image. On
// reading, binary_object_p builds the section from the file's size and keeps it in private_data,
// from which binary_canonicalize_symtab derives the symbols. On writing, the first non-empty
// binary_set_section_contents call fixes the file positions of all sections, so their addresses,
// sizes and flags must be final by then. The two globals supply an architecture, which a raw image
// cannot state itself.
zel_architecture zel_external_binary_architecture = zel_arch_unknown;
unsigned long zel_external_machine = 0;

namespace {

bool binary_mkobject(zel*) { return true; }

const zel_target* binary_object_p(zel* file) {
  // Any bytes at all would pass as a raw image, so a target that was merely defaulted is turned
  // away with the error that lets a probing loop move on.
  if (file->target_defaulted) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  // Must agree with the number of entries binary_canonicalize_symtab fills.
  file->symbol_count = 3;
  struct stat statbuf;
  if (zel_stat(file, &statbuf) < 0) {
    zel_set_error(zel_error_system_call);
    return nullptr;
  }
  zel_section* sec = zel_make_section_with_flags(
      file, ".data", SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS);
  if (sec == nullptr) return nullptr;
  sec->vma = 0;
  sec->lma = 0;
  sec->size = static_cast<zel_size_type>(statbuf.st_size);
  sec->contents_position = 0;
  file->private_data = sec;
  // The external architecture applies when the file still has the default one. A pair that
  // zel_lookup_arch does not find leaves the default in place and does not fail recognition.
  if (file->arch_info == &zel_default_arch_struct &&
      zel_external_binary_architecture != zel_arch_unknown) {
    const zel_arch_info* arch =
        zel_lookup_arch(zel_external_binary_architecture, zel_external_machine);
    if (arch != nullptr) zel_set_arch_info(file, arch);
  }
  return file->target;
}

// The section starts at file position 0, so an offset within it is also the file offset. A short
// read counts as failure.
bool binary_get_section_contents(zel* file, zel_section*, void* location, file_ptr offset,
                                 zel_size_type count) {
  return zel_seek(file, offset, SEEK_SET) == 0 && zel_bread(location, count, file) == count;
}

// Room for three symbol pointers and the closing null.
long binary_get_symtab_upper_bound(zel*) { return (3 + 1) * sizeof(zel_symbol*); }

// "_binary_<file name>_<suffix>" with every character that is not a letter or digit
// turned into an underscore.
const char* mangle_name(zel* file, const char* suffix) {
  const char* fname = file->filename != nullptr ? file->filename : "";
  // The sizeof term includes the terminating NUL. For a-b.bin and start the sum is 7 + 5 + 10 =
  // 22, which is exactly _binary_a_b_bin_start and its NUL.
  size_t size = strlen(fname) + strlen(suffix) + sizeof "_binary__";
  auto* buf = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(size)));
  // Running out of memory here gives an empty name; the symbol table is still built.
  if (buf == nullptr) return "";
  snprintf(buf, size, "_binary_%s_%s", fname, suffix);
  for (char* p = buf; *p != '\0'; ++p)
    if (!isalnum(static_cast<unsigned char>(*p))) *p = '_';
  return buf;
}

long binary_canonicalize_symtab(zel* file, zel_symbol** alocation) {
  auto* syms = static_cast<zel_symbol*>(zel_zalloc2(file, 3, sizeof(zel_symbol)));
  if (syms == nullptr) return -1;
  auto* sec = static_cast<zel_section*>(file->private_data);
  const char* suffixes[3] = {"start", "end", "size"};
  zel_vma values[3] = {0, sec->size, sec->size};
  // The start and end symbols belong to the data section and move with it, while size is absolute
  // and stays a plain number. A 256-byte file gives the values 0, 256 and 256.
  zel_section* sections[3] = {sec, sec, &zel_abs_section};
  for (int i = 0; i < 3; ++i) {
    syms[i].owner = file;
    syms[i].name = mangle_name(file, suffixes[i]);
    syms[i].value = values[i];
    syms[i].flags = SYM_GLOBAL;
    syms[i].section = sections[i];
    alocation[i] = &syms[i];
  }
  alocation[3] = nullptr;
  return 3;
}

bool binary_set_section_contents(zel* file, zel_section* sec, const void* location,
                                 file_ptr offset, zel_size_type size) {
  // An empty write returns before the layout below and so does not freeze it.
  if (size == 0) return true;
  if (!file->output_has_begun) {
    bool found_low = false;
    zel_vma low = 0;
    // Finds the lowest load address among non-empty loadable sections, which becomes file position
    // 0. Sections loaded at 0x8000 and 0x8100 land at positions 0 and 0x100.
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      uint32_t need = SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC;
      if ((s->flags & need) == need && !(s->flags & SEC_NEVER_LOAD) && s->size > 0 &&
          (!found_low || s->lma < low)) {
        low = s->lma;
        found_low = true;
      }
    }
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      // A section below the lowest loaded one must come out negative, as the tests below rely on
      // it: 0x7000 against a low of 0x8000 gives -0x1000.
      s->contents_position = static_cast<file_ptr>(static_cast<int64_t>(s->lma) - low);
      uint32_t need = SEC_HAS_CONTENTS | SEC_ALLOC;
      // This can be true just for sections without SEC_LOAD, because those that have it took part
      // in choosing low.
      if ((s->flags & need) == need && !(s->flags & SEC_NEVER_LOAD) && s->size > 0 &&
          s->contents_position < 0)
        _zel_error_handler(
            ZEL_TEXT("Warning: Writing section `%s' to huge (ie negative) file offset 0x%lx."),
            s->name, static_cast<unsigned long>(s->contents_position));
    }
    file->output_has_begun = true;
  }
  // Sections with no place in memory are dropped from the image, and the caller sees success.
  if ((sec->flags & (SEC_LOAD | SEC_ALLOC)) == 0 || (sec->flags & SEC_NEVER_LOAD)) return true;
  // A section below the lowest loaded one has nowhere to go in the image.
  if (sec->contents_position < 0) {
    zel_set_error(zel_error_nonrepresentable_section);
    return false;
  }
  return _zel_generic_set_section_contents(file, sec, location, offset, size);
}

constexpr zel_target make_binary_vec() {
  zel_target t = zel_generic_target_template();
  t._zel_final_link = _zel_generic_final_link;
  t.name = "binary";
  t.flavour = zel_target_unknown_flavour;
  t.object_flags = EXEC_P;
  t.section_flags = 0x17b;
  t._zel_check_format[zel_object] = binary_object_p;
  t._zel_set_format[zel_object] = binary_mkobject;
  t._zel_write_contents[zel_object] = zel_true;
  t._zel_get_section_contents = binary_get_section_contents;
  t._zel_set_section_contents = binary_set_section_contents;
  t._zel_get_symtab_upper_bound = binary_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = binary_canonicalize_symtab;
  t._zel_stat_arch_elt = zel_generic_stat_arch_elt;
  return t;
}

}  // namespace

const zel_target zel_binary_vec = make_binary_vec();
