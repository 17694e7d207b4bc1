// Shared by the fuzz targets of the debugger's symbol readers: a program image whose
// debugging sections take the fuzzer's bytes, loaded as a symbol file with every partial
// symtab then expanded.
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
#include "dorv/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "zel/zel.h"

namespace ixo::fuzz {

// The bytes of a program and the span of the sections the input overwrites.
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
  zel* abfd = zel_openr(path, "default");
  if (abfd == nullptr || !zel_check_format(abfd, zel_object)) abort();
  s.start = s.image.size();
  for (zel_section* sec = abfd->sections; sec != nullptr; sec = sec->next)
    if (wanted(sec->name)) {
      size_t start = static_cast<size_t>(sec->contents_position);
      s.start = std::min(s.start, start);
      s.end = std::max(s.end, start + static_cast<size_t>(sec->size));
    }
  if (s.end > s.image.size()) s.end = s.image.size();
  zel_close(abfd);
  return s;
}

// Writes the image with the input over its span to a file of this process, loads it as a
// symbol file and expands every partial symtab; errors are caught.
inline void load_and_expand(const section_image& s, const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/symfile-fuzz-" + std::to_string(getpid());
  std::vector<uint8_t> file = s.image;
  for (size_t i = 0; i < size && s.start + i < s.end; i++) file[s.start + i] = data[i];
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) abort();
  close(fd);
  objfile* obj = nullptr;
  try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
  if (obj != nullptr) {
    partial_symtab* p;
    ALL_OBJFILE_PSYMTABS(obj, p) try_catch(RETURN_MASK_ALL, [&] { psymtab_to_symtab(p); });
    free_objfile(obj);
  }
  ixo::dorv::test::reset_output();
}

}  // namespace ixo::fuzz
