// libFuzzer target: a linked program whose ".stab" and ".stabstr" bytes are the fuzzer's,
// loaded as a symbol file (the first pass: unit headers, psymtabs, includes,
// dependencies) and then every partial symtab expanded (the full pass, descriptors,
// types, structures, fix-ups). The program is the build's hand-made stabs fixture; the
// input overwrites the bytes of its two stab sections (the section table stays intact).
// Built and run by bench/stabs_fuzz.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "zel/zel.h"

namespace {

std::vector<uint8_t> image;
size_t stab_start;
size_t stab_end;

void load_template() {
  const char* seed = getenv("STABS_FUZZ_TEMPLATE");
  if (seed == nullptr) seed = "build/fixtures/stabs_prog";
  FILE* f = fopen(seed, "rb");
  if (f == nullptr) abort();
  int c;
  while ((c = fgetc(f)) != EOF) image.push_back(static_cast<uint8_t>(c));
  fclose(f);
  zel* abfd = zel_openr(seed, "default");
  if (abfd == nullptr || !zel_check_format(abfd, zel_object)) abort();
  stab_start = image.size();
  stab_end = 0;
  for (zel_section* s = abfd->sections; s != nullptr; s = s->next)
    if (strcmp(s->name, ".stab") == 0 || strcmp(s->name, ".stabstr") == 0) {
      size_t start = static_cast<size_t>(s->contents_position);
      stab_start = std::min(stab_start, start);
      stab_end = std::max(stab_end, start + static_cast<size_t>(s->size));
    }
  if (stab_end > image.size()) stab_end = image.size();
  zel_close(abfd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    ixo::dorv::test::init_architecture();
    load_template();
    path = "/tmp/stabs-fuzz-" + std::to_string(getpid());
    stop_whining = 1000;
  }
  std::vector<uint8_t> file = image;
  for (size_t i = 0; i < size && stab_start + i < stab_end; i++) file[stab_start + i] = data[i];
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
  return 0;
}
