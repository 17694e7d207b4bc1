// File-wide operations: file flags, start address, address scanning and printing, the
// state a recogniser saves while probing, and the demangling of symbol names for display.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/demangle.h"
#include "zel/libzel/libzel.h"

void zel_init() {}

bool zel_set_file_flags(zel* abfd, uint32_t flags) {
  if (abfd->format != zel_object) {
    zel_set_error(zel_error_wrong_format);
    return false;
  }
  if (abfd->direction == read_direction || abfd->direction == both_direction) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  abfd->flags = flags;
  if ((flags & abfd->target->object_flags) != flags) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  return true;
}

bool zel_set_start_address(zel* abfd, zel_vma address) {
  abfd->start_address = address;
  return true;
}

zel_vma zel_scan_vma(const char* string, const char** end, int base) {
  char* e = nullptr;
  unsigned long long v = strtoull(string, &e, base);
  if (end != nullptr) *end = e;
  return static_cast<zel_vma>(v);
}

void zel_sprintf_vma(zel*, char* buf, zel_vma value) {
  sprintf(buf, "%08lx", static_cast<unsigned long>(value));
}

void zel_fprintf_vma(zel*, void* stream, zel_vma value) {
  fprintf(static_cast<FILE*>(stream), "%08lx", static_cast<unsigned long>(value));
}

bool zel_preserve_save(zel* abfd, zel_preserve* preserve) {
  preserve->private_data = abfd->private_data;
  preserve->arch_info = abfd->arch_info;
  preserve->flags = abfd->flags;
  preserve->sections = abfd->sections;
  preserve->section_last = abfd->section_last;
  preserve->section_count = abfd->section_count;
  preserve->section_table = abfd->section_table;
  preserve->section_names = abfd->section_names;
  preserve->marker = nullptr;
  // The probe's table is sized as a new file's: it only looks sections up by name, so
  // its bucket count changes nothing but the memory each input holds.
  if (!zel_hash_table_init_n(&abfd->section_table, abfd->section_table.newfunc,
                             abfd->section_table.entsize, kSectionTableSize)) {
    abfd->section_table = preserve->section_table;
    return false;
  }
  abfd->private_data = nullptr;
  abfd->arch_info = &zel_default_arch_struct;
  abfd->flags &= ZEL_IN_MEMORY;
  abfd->section_names = {};
  abfd->sections = nullptr;
  abfd->section_last = nullptr;
  abfd->section_count = 0;
  return true;
}

void zel_preserve_restore(zel* abfd, zel_preserve* preserve) {
  zel_hash_table_free(&abfd->section_table);
  abfd->private_data = preserve->private_data;
  abfd->arch_info = preserve->arch_info;
  abfd->flags = preserve->flags;
  abfd->section_table = preserve->section_table;
  abfd->section_names = preserve->section_names;
  abfd->sections = preserve->sections;
  abfd->section_last = preserve->section_last;
  abfd->section_count = preserve->section_count;
  if (preserve->marker != nullptr) {
    zel_release(abfd, preserve->marker);
    preserve->marker = nullptr;
  }
}

void zel_preserve_finish(zel*, zel_preserve* preserve) {
  zel_hash_table_free(&preserve->section_table);
}

char* zel_demangle(zel* abfd, const char* name, int options) {
  if (abfd != nullptr && *name != '\0' && *name == abfd->target->symbol_leading_char) ++name;

  // A run of leading '.' and '$' is kept aside and put back.
  const char* pre = name;
  while (*name == '.' || *name == '$') ++name;
  size_t pre_len = static_cast<size_t>(name - pre);

  // A suffix from '@' on (a symbol version, "@plt") is cut off and appended again.
  char* alloc = nullptr;
  const char* suf = strchr(name, '@');
  if (suf != nullptr) {
    size_t n = static_cast<size_t>(suf - name);
    alloc = static_cast<char*>(zel_malloc(static_cast<zel_size_type>(n + 1)));
    if (alloc == nullptr) return nullptr;
    memcpy(alloc, name, n);
    alloc[n] = '\0';
    name = alloc;
  }
  char* res = cplus_demangle(name, options);
  free(alloc);
  if (res == nullptr) return nullptr;
  if (pre_len == 0 && suf == nullptr) return res;

  size_t len = strlen(res);
  size_t suf_len = suf != nullptr ? strlen(suf) : 0;
  auto* final = static_cast<char*>(zel_malloc(static_cast<zel_size_type>(pre_len + len + suf_len + 1)));
  if (final != nullptr) {
    memcpy(final, pre, pre_len);
    memcpy(final + pre_len, res, len);
    memcpy(final + pre_len + len, suf != nullptr ? suf : "", suf_len + 1);
  }
  free(res);
  return final;
}
