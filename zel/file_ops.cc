// File-wide operations: file flags, start address, address scanning and printing, the
// state a recogniser saves while probing, and the demangling of symbol names for display.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/demangle.h"
#include "zel/libzel/libzel.h"

void zel_init() {}

bool zel_set_file_flags(zel* file, uint32_t flags) {
  if (file->format != zel_object) {
    zel_set_error(zel_error_wrong_format);
    return false;
  }
  if (file->direction == read_direction || file->direction == both_direction) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  file->flags = flags;
  if ((flags & file->target->object_flags) != flags) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  return true;
}

bool zel_set_start_address(zel* file, zel_vma address) {
  file->start_address = address;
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

bool zel_preserve_save(zel* file, zel_preserve* preserve) {
  preserve->private_data = file->private_data;
  preserve->arch_info = file->arch_info;
  preserve->flags = file->flags;
  preserve->sections = file->sections;
  preserve->section_last = file->section_last;
  preserve->section_count = file->section_count;
  preserve->section_table = file->section_table;
  preserve->section_names = file->section_names;
  preserve->marker = nullptr;
  // The probe's table is sized as a new file's: it only looks sections up by name, so
  // its bucket count changes nothing but the memory each input holds.
  if (!zel_hash_table_init_n(&file->section_table, file->section_table.newfunc,
                             file->section_table.entsize, kSectionTableSize)) {
    file->section_table = preserve->section_table;
    return false;
  }
  file->private_data = nullptr;
  file->arch_info = &zel_default_arch_struct;
  file->flags &= ZEL_IN_MEMORY;
  file->section_names = {};
  file->sections = nullptr;
  file->section_last = nullptr;
  file->section_count = 0;
  return true;
}

void zel_preserve_restore(zel* file, zel_preserve* preserve) {
  zel_hash_table_free(&file->section_table);
  file->private_data = preserve->private_data;
  file->arch_info = preserve->arch_info;
  file->flags = preserve->flags;
  file->section_table = preserve->section_table;
  file->section_names = preserve->section_names;
  file->sections = preserve->sections;
  file->section_last = preserve->section_last;
  file->section_count = preserve->section_count;
  if (preserve->marker != nullptr) {
    zel_release(file, preserve->marker);
    preserve->marker = nullptr;
  }
}

void zel_preserve_finish(zel*, zel_preserve* preserve) {
  zel_hash_table_free(&preserve->section_table);
}

char* zel_demangle(zel* file, const char* name, int options) {
  if (file != nullptr && *name != '\0' && *name == file->target->symbol_leading_char) ++name;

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
