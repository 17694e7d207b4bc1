// Reading code a block at a time. Prologue analysis and the disassembler ask for code a
// byte or an instruction at a time, each of which would be an 'm' packet of its own; a
// small read that falls in a code section of the program fetches the aligned block around
// it instead and answers the reads that follow from it. The block is forgotten as soon as
// any packet but a memory read goes to the stub (a resume, a write, a monitor command,
// another program), so it only ever answers while the program stands still.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/remote/remote.h"
#include "dorv/target/section_table.h"
#include "dorv/target/target.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

constexpr CORE_ADDR kBlockSize = 64;

struct code_block {
  CORE_ADDR start = 0;
  std::vector<unsigned char> bytes;
} block;

bool holds(CORE_ADDR addr, int len) {
  return !block.bytes.empty() && addr >= block.start &&
         addr - block.start + static_cast<CORE_ADDR>(len) <= block.bytes.size();
}

}  // namespace

void remote_forget_code_block() { block.bytes.clear(); }

int remote_read_code_block(CORE_ADDR addr, unsigned char* myaddr, int len) {
  if (len <= 0 || static_cast<CORE_ADDR>(len) >= kBlockSize) return -1;
  if (!holds(addr, len)) {
    section_table* section = target_section_by_addr(&current_target, addr);
    if (section == nullptr || (section->the_zel_section->flags & SEC_CODE) == 0) return -1;
    CORE_ADDR start = std::max(addr & ~(kBlockSize - 1), section->addr);
    CORE_ADDR end = std::min(start + kBlockSize, section->endaddr);
    if (addr + static_cast<CORE_ADDR>(len) > end) return -1;
    std::vector<unsigned char> bytes(end - start);
    int got = remote_read_bytes(start, bytes.data(), static_cast<int>(bytes.size()));
    // A block the stub cannot read whole is left to the exact read.
    if (got <= 0 || start + static_cast<CORE_ADDR>(got) < addr + static_cast<CORE_ADDR>(len)) {
      remote_forget_code_block();
      return -1;
    }
    bytes.resize(static_cast<size_t>(got));
    block = code_block{start, std::move(bytes)};
  }
  std::memcpy(myaddr, block.bytes.data() + (addr - block.start), static_cast<size_t>(len));
  return len;
}
