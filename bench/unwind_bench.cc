// Walks the frame chain of a stack that the capture fixture wrote of itself, as "bt" does
// (every frame's id, pc and function), and reports the frame count and the time taken.
//
//   unwind_bench PROGRAM IMAGE [REPEAT]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/output/pager.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/init.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/regcache.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

// Program and stack bytes, keyed by the address each block starts at; a block's length is its
// vector's size.
std::map<CORE_ADDR, std::vector<unsigned char>> regions;
regcache* regs;

// Takes the last block starting at or below addr and copies only if all len bytes lie inside it,
// else returns 5. With 0x100 bytes at 0x1000, 8 bytes at 0x10f8 succeed and at 0x10f9 fail. A read
// running into an adjacent block fails too.
int read(CORE_ADDR addr, unsigned char* buf, int len) {
  auto it = regions.upper_bound(addr);
  if (it == regions.begin()) return 5;
  --it;
  if (addr - it->first > it->second.size() || it->second.size() - (addr - it->first) < static_cast<size_t>(len))
    return 5;
  memcpy(buf, it->second.data() + (addr - it->first), len);
  return 0;
}
int write(CORE_ADDR, const unsigned char*, int) { return 5; }
// The lambda looks up regs at each call, so main can fill it in later.
const frame_target_ops image = {[] { return 1; }, [] { return 1; }, [] { return 1; }, [] { return regs; },
                                read, read, write};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: unwind_bench PROGRAM IMAGE [REPEAT]\n");
    return 2;
  }
  int repeat = argc > 3 ? atoi(argv[3]) : 1;
  // cli_out_new below is given dorv_stdout, so the streams must exist first.
  dorv_stdout = mem_fileopen();
  dorv_stderr = mem_fileopen();
  dorv_stdlog = dorv_stderr;
  init_cmd_lists();
  initialize_utils();
  uiout = cli_out_new(dorv_stdout);
  initialize_all_files();
  initialize_current_architecture();
  objfile* objf = symbol_file_add(argv[1], 0, nullptr, 1, 0);
  if (objf == nullptr) return 1;
  for (zel_section* s = objf->ozel->sections; s != nullptr; s = s->next) {
    // An empty block would hide a longer one around its address, since the lookup takes the
    // nearest start.
    if ((s->flags & SEC_LOAD) == 0 || s->size == 0) continue;
    std::vector<unsigned char> bytes(s->size);
    zel_get_section_contents(objf->ozel, s, bytes.data(), 0, s->size);
    regions[s->vma] = std::move(bytes);
  }
  FILE* f = fopen(argv[2], "rb");
  if (f == nullptr) return 1;
  // The image opens with ten 32-bit words, supplied as registers 0 to 9; the others get a null
  // value.
  uint32_t words[10];
  if (fread(words, 4, 10, f) != 10) return 1;
  regs = regcache_xmalloc_live(current_dorvarch);
  for (int i = 0; i < dorvarch_num_regs(current_dorvarch); i++)
    regcache_raw_supply(regs, i, i < 10 ? static_cast<const void*>(&words[i]) : nullptr);
  // Then come records of start, length and bytes, ended by a zero length or the end of the file. A
  // record cut short in its bytes fails the run.
  for (;;) {
    uint32_t start, len;
    if (fread(&start, 4, 1, f) != 1 || fread(&len, 4, 1, f) != 1 || len == 0) break;
    std::vector<unsigned char> bytes(len);
    if (fread(bytes.data(), 1, len, f) != len) return 1;
    // Replaces a program section that starts at the same address.
    regions[start] = std::move(bytes);
  }
  fclose(f);
  frame_target = &image;

  int frames = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; r++) {
    // Drops the frames of the previous pass, so each pass unwinds anew.
    reinit_frame_cache();
    frames = 0;
    for (frame_info* fi = get_current_frame(); fi != nullptr; fi = get_prev_frame(fi)) {
      get_frame_id(fi);
      const char* name;
      find_pc_partial_function(get_frame_address_in_block(fi), &name, nullptr, nullptr);
      frames++;
    }
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / repeat;
  printf("frames %d, %.2f ms per walk\n", frames, ms);
  return 0;
}
