// Block writes over a board target: RAM at 0-0x10000, flash at 0x10000-0x30000 in erase
// blocks of 64 KiB, which records every write, erase and the end of flash programming.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/target/memattr.h"
#include "dorv/target/memory_blocks.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"

namespace {

using ixo::dorv::test::reset_target_stack;
using ixo::dorv::test::StackGuard;

// Checks how target_write_memory_blocks splits, orders and programs block writes. push_board
// points the_board at a test's local board and pushes board_ops, whose callbacks act on that board
// through the global. block_data builds the requests and owns their bytes. The tests then compare
// the board's log, joined into one text, with the expected operations, and the memory with the
// bytes requested. The board must stay alive as long as calls can reach its target.
struct board {
  // The 0xee fill differs from the 0xff of erased flash and from the small fill values of the
  // requests, so kept, erased and written bytes can be told apart.
  std::vector<unsigned char> memory = std::vector<unsigned char>(0x30000, 0xee);
  // Holds completed operations only: reads and refused transfers return before a line is added.
  std::vector<std::string> log;
  // Writes of ordinary memory at or above this address transfer nothing.
  ULONGEST memory_write_limit = ~0ull;
  bool read_fails = false;
  // Affects programming alone; erases still succeed, so a test can fail between the erase and the
  // end of programming.
  bool flash_write_fails = false;
};

board* the_board;
// The stack links targets by address, so this has static lifetime and push_board fills it in again
// for each board.
target_ops board_ops;

// The second number is a length, not an end: two blocks erased from 0x10000 read "erase
// 0x10000+0x20000".
std::string range_text(const char* what, ULONGEST begin, LONGEST len) {
  return std::string(what) + " " + hex_string(static_cast<LONGEST>(begin)) + "+" + hex_string(len);
}

// Returns the number of bytes moved, 0 for a simulated failed write, and -1 for another object, an
// offset past the memory or a failed read.
LONGEST board_xfer(target_ops*, target_object object, const char*, unsigned char* readbuf,
                   const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY && object != TARGET_OBJECT_FLASH) return -1;
  // Must come before the subtraction below, which would wrap around for an offset beyond the end.
  if (offset >= the_board->memory.size()) return -1;
  // Trims a transfer at the end of memory: 0x20 bytes at 0x2fff0 become 0x10.
  len = std::min<LONGEST>(len, static_cast<LONGEST>(the_board->memory.size() - offset));
  if (readbuf != nullptr) {
    if (the_board->read_fails) return -1;
    std::memcpy(readbuf, &the_board->memory[offset], static_cast<size_t>(len));
    return len;
  }
  // Only the start is compared, so a write that begins below the limit goes through whole.
  if (object == TARGET_OBJECT_MEMORY && offset >= the_board->memory_write_limit) return 0;
  if (object == TARGET_OBJECT_FLASH && the_board->flash_write_fails) return 0;
  the_board->log.push_back(range_text(object == TARGET_OBJECT_FLASH ? "flash" : "write", offset, len));
  std::memcpy(&the_board->memory[offset], writebuf, static_cast<size_t>(len));
  return len;
}

std::vector<mem_region>* board_memory_map(target_ops*) {
  mem_region ram;
  mem_region_init(&ram);
  ram.lo = 0;
  // The high bound is exclusive: 0x10000 is already flash, and the two regions touch without
  // overlapping.
  ram.hi = 0x10000;
  mem_region flash = ram;
  flash.lo = 0x10000;
  flash.hi = 0x30000;
  flash.attrib.mode = MEM_FLASH;
  flash.attrib.blocksize = 0x10000;
  return new std::vector<mem_region>{ram, flash};
}

// Erased bytes become 0xff, so old contents survive only if they were read before this call and
// programmed again. The range must lie inside the board's memory.
void board_flash_erase(target_ops*, ULONGEST address, LONGEST length) {
  the_board->log.push_back(range_text("erase", address, length));
  std::memset(&the_board->memory[address], 0xff, static_cast<size_t>(length));
}

void board_flash_done(target_ops*) { the_board->log.push_back("done"); }

void push_board(board* b) {
  the_board = b;
  board_ops.to_shortname = "board";
  board_ops.to_longname = "Board with flash";
  board_ops.to_doc = "A board whose memory is RAM and flash.";
  board_ops.to_xfer_partial = board_xfer;
  board_ops.to_memory_map = board_memory_map;
  board_ops.to_flash_erase = board_flash_erase;
  board_ops.to_flash_done = board_flash_done;
  board_ops.to_stratum = process_stratum;
  board_ops.to_has_all_memory = 1;
  board_ops.to_has_memory = 1;
  board_ops.to_magic = OPS_MAGIC;
  push_target(&board_ops);
  // Drops the regions known so far, so that the next lookup takes them from this board's map.
  invalidate_target_mem_regions();
}

// Bytes that name where they were meant to go.
struct block_data {
  std::vector<std::vector<unsigned char>> storage;
  memory_write_request make(ULONGEST begin, ULONGEST end, unsigned char fill) {
    // When storage grows, the inner vectors are moved and their buffers stay in place, so data
    // pointers in earlier requests remain valid as long as this object lives.
    storage.emplace_back(end - begin, fill);
    return {begin, end, storage.back().data(), nullptr};
  }
};

std::string joined(const std::vector<std::string>& log) {
  std::string text;
  for (const std::string& line : log) text += line + "\n";
  return text;
}

TEST(MemoryBlocks, WritesByRegion) {
  struct Case {
    const char* name;
    std::vector<std::pair<ULONGEST, ULONGEST>> blocks;
    flash_preserve_mode preserve;
    const char* log;
  };
  // The expected lengths follow from the 64 KiB blocks. Keeping the rest after ten bytes leaves
  // 0x10000 - 0xa = 0xfff6 to write back. With two writes in one block, the five pieces 0x10,
  // 0x10, 0xe0, 0x100 and 0xfe00 add up to 0x10000. In the last case the byte at 0x20000 lies in
  // the second block, which doubles the erase.
  const Case cases[] = {
      {"out of order, RAM only: address order, no flash operations",
       {{0x2000, 0x2010}, {0x100, 0x110}},
       flash_discard,
       "write 0x100+0x10\nwrite 0x2000+0x10\n"},
      {"one block across RAM and flash: cut at the boundary",
       {{0xfff0, 0x10010}},
       flash_discard,
       "write 0xfff0+0x10\nerase 0x10000+0x10000\nflash 0x10000+0x10\ndone\n"},
      {"ten bytes at a block's start, the rest kept",
       {{0x10000, 0x1000a}},
       flash_preserve,
       "erase 0x10000+0x10000\nflash 0x10000+0xa\nflash 0x1000a+0xfff6\ndone\n"},
      {"two writes in one block: one erase, the gaps kept",
       {{0x10100, 0x10200}, {0x10010, 0x10020}},
       flash_preserve,
       "erase 0x10000+0x10000\nflash 0x10000+0x10\nflash 0x10010+0x10\nflash 0x10020+0xe0\n"
       "flash 0x10100+0x100\nflash 0x10200+0xfe00\ndone\n"},
      {"a write ending at the first byte of the next block erases it too",
       {{0x1fff0, 0x20001}},
       flash_discard,
       "erase 0x10000+0x20000\nflash 0x1fff0+0x11\ndone\n"},
  };
  for (const Case& c : cases) {
    reset_target_stack();
    StackGuard guard;
    board b;
    push_board(&b);
    block_data data;
    std::vector<memory_write_request> requests;
    // Each request gets its own fill value, so data written to the wrong block fails the
    // comparison below.
    unsigned char fill = 1;
    for (auto [begin, end] : c.blocks) requests.push_back(data.make(begin, end, fill++));
    EXPECT_EQ(target_write_memory_blocks(requests, c.preserve, nullptr), 0) << c.name;
    EXPECT_EQ(joined(b.log), c.log) << c.name;
    // What was meant to be written is there; kept flash keeps its old bytes.
    for (const memory_write_request& r : requests)
      EXPECT_EQ(std::memcmp(&b.memory[r.begin], r.data, r.end - r.begin), 0) << c.name;
    // This is the last byte of the erased block and no case writes it, so 0xee means it was read,
    // erased and programmed back.
    if (c.preserve == flash_preserve) EXPECT_EQ(b.memory[0x1ffff], 0xee) << c.name;
  }
}

// The progress callback sees every block, first with 0 bytes, then what was written.
void note_progress(ULONGEST bytes, void* baton) {
  static_cast<std::vector<std::string>*>(baton)->push_back(std::to_string(bytes));
}

TEST(MemoryBlocks, FailuresAndProgress) {
  reset_target_stack();
  StackGuard guard;
  board b;
  push_board(&b);
  block_data data;

  std::vector<std::string> progress;
  memory_write_request ram = data.make(0x100, 0x180, 7);
  ram.baton = &progress;
  memory_write_request flash = data.make(0x10000, 0x10010, 8);
  flash.baton = &progress;
  EXPECT_EQ(target_write_memory_blocks({ram, flash}, flash_discard, note_progress), 0);
  // Both requests share one vector, which shows the order across them: RAM from 0x100 to 0x180 is
  // 128 bytes, then 16 of flash.
  EXPECT_EQ(joined(progress), "0\n128\n0\n16\n");

  // A short write of ordinary memory: -1, with the flash untouched.
  b.log.clear();
  // The block at 0x100 still succeeds and the one at 0x2000 transfers nothing, which must end the
  // call before any erase.
  b.memory_write_limit = 0x1000;
  EXPECT_EQ(target_write_memory_blocks({data.make(0x100, 0x110, 1), data.make(0x2000, 0x2010, 2),
                                        data.make(0x10000, 0x10010, 3)},
                                       flash_discard, nullptr),
            -1);
  EXPECT_EQ(joined(b.log), "write 0x100+0x10\n");

  // Reading back the flash to keep fails: nothing is written.
  b.log.clear();
  b.read_fails = true;
  EXPECT_NE(target_write_memory_blocks({data.make(0x100, 0x110, 1), data.make(0x10000, 0x10010, 3)},
                                       flash_preserve, nullptr),
            0);
  // The write at 0x100 lies below the limit and would have been logged, so an empty log shows that
  // the read-back comes before RAM writes too.
  EXPECT_EQ(joined(b.log), "");

  // A short flash write is an error, after the target has left programming mode.
  b.read_fails = false;
  b.flash_write_fails = true;
  std::vector<memory_write_request> flash_only = {data.make(0x10000, 0x10010, 3)};
  dorv_exception e =
      try_catch(RETURN_MASK_ALL, [&] { target_write_memory_blocks(flash_only, flash_discard, nullptr); });
  EXPECT_STREQ(e.message, "Error writing data to flash");
  // The log has no flash line because the refused write returned early, yet "done" follows the
  // erase before the error reaches the caller.
  EXPECT_EQ(joined(b.log), "erase 0x10000+0x10000\ndone\n");
}

}  // namespace
