// What the debugger's symbol-reader fuzz targets share: the input file written out, loaded
// as a symbol file, every partial symtab expanded, and everything released again; and a
// program image whose debugging sections take the input.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "zel/zel.h"

namespace ixo::fuzz {

// `after`, when given, sees the objfile once every psymtab is expanded.
inline void load_and_expand_symbol_file(const std::string& path, const void* bytes, size_t size,
                                        void (*after)(objfile*) = nullptr) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, bytes, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  objfile* obj = nullptr;
  try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
  if (obj != nullptr) {
    partial_symtab* p;
    ALL_OBJFILE_PSYMTABS(obj, p) try_catch(RETURN_MASK_ALL, [&] { psymtab_to_symtab(p); });
    if (after != nullptr) after(obj);
    free_objfile(obj);
  }
  ixo::dorv::test::reset_output();
}

// The bytes of a program and the span of the sections an input overwrites.
struct section_image {
  std::vector<uint8_t> image;
  size_t start = 0;
  size_t end = 0;
};

// Reads the program at PATH; the span covers every section WANTED accepts by name.
template <typename Wanted>
section_image load_section_image(const char* path, Wanted&& wanted) {
  section_image s;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) abort();
  int c;
  while ((c = fgetc(f)) != EOF) s.image.push_back(static_cast<uint8_t>(c));
  fclose(f);
  zel* file = zel_openr(path, "default");
  if (file == nullptr || !zel_check_format(file, zel_object)) abort();
  s.start = s.image.size();
  for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next)
    if (wanted(sec->name)) {
      size_t start = static_cast<size_t>(sec->contents_position);
      s.start = std::min(s.start, start);
      s.end = std::max(s.end, start + static_cast<size_t>(sec->size));
    }
  if (s.end > s.image.size()) s.end = s.image.size();
  zel_close(file);
  return s;
}

// The image with the input laid over its span, loaded and expanded from PATH.
inline void load_and_expand_overlaid(const section_image& s, const std::string& path, const uint8_t* data, size_t size,
                                     void (*after)(objfile*) = nullptr) {
  std::vector<uint8_t> file = s.image;
  for (size_t i = 0; i < size && s.start + i < s.end; i++) file[s.start + i] = data[i];
  load_and_expand_symbol_file(path, file.data(), file.size(), after);
}

}  // namespace ixo::fuzz
