// Block writes: the blocks are sorted, cut at memory-region boundaries into ordinary and
// flash writes, the flash writes widened to whole erase blocks, the parts of those blocks
// that nothing writes read back when they are to be kept; then ordinary memory is
// written, flash erased and written, and the target told that flash is done.
#include "dorv/target/memory_blocks.h"

#include <algorithm>
#include <memory>

#include "dorv/errors/errors.h"
#include "dorv/target/memattr.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"

namespace {

bool by_begin(const memory_write_request& a, const memory_write_request& b) { return a.begin < b.begin; }

// Appends the parts of the blocks that lie in [begin, end) (end 0: no upper limit).
void claim_memory(const std::vector<memory_write_request>& blocks, ULONGEST begin, ULONGEST end,
                  std::vector<memory_write_request>* result) {
  for (const memory_write_request& r : blocks) {
    if (end != 0 && r.begin >= end) continue;
    if (r.end <= begin) continue;
    ULONGEST claimed_begin = std::max(r.begin, begin);
    ULONGEST claimed_end = end != 0 ? std::min(r.end, end) : r.end;
    if (claimed_begin == r.begin && claimed_end == r.end) {
      result->push_back(r);
      continue;
    }
    memory_write_request part = r;
    part.begin = claimed_begin;
    part.end = claimed_end;
    part.data = r.data + (claimed_begin - r.begin);
    result->push_back(part);
  }
}

// Ordinary and flash writes, region by region from address 0 to the top of memory.
void split_regular_and_flash(const std::vector<memory_write_request>& blocks,
                             std::vector<memory_write_request>* regular, std::vector<memory_write_request>* flash) {
  CORE_ADDR cur_address = 0;
  while (true) {
    mem_region* region = lookup_mem_region(cur_address);
    claim_memory(blocks, region->lo, region->hi, region->attrib.mode == MEM_FLASH ? flash : regular);
    cur_address = region->hi;
    if (region->hi == 0) break;
  }
}

// The erase blocks the flash writes touch, joined where they meet or overlap.
std::vector<memory_write_request> compute_erased(const std::vector<memory_write_request>& flash) {
  std::vector<memory_write_request> erased;
  for (const memory_write_request& w : flash) {
    mem_region* region = lookup_mem_region(static_cast<CORE_ADDR>(w.end - 1));
    dorv_assert(region->attrib.mode == MEM_FLASH);
    int blocksize = region->attrib.blocksize;
    dorv_assert(blocksize > 0);
    // Any positive block size: a target's map need not give powers of two.
    ULONGEST size = static_cast<ULONGEST>(blocksize);
    memory_write_request range = {w.begin / size * size, (w.end + size - 1) / size * size, nullptr, nullptr};
    if (!erased.empty() && range.begin <= erased.back().end)
      erased.back().end = std::max(erased.back().end, range.end);
    else
      erased.push_back(range);
  }
  return erased;
}

// The parts of the erased ranges that no flash write covers.
std::vector<memory_write_request> compute_garbled(const std::vector<memory_write_request>& erased,
                                                  const std::vector<memory_write_request>& flash) {
  std::vector<memory_write_request> garbled;
  size_t w = 0;
  for (const memory_write_request& e : erased) {
    memory_write_request range = e;
    bool done = false;
    while (w < flash.size() && !done) {
      const memory_write_request& write = flash[w];
      if (write.end <= range.begin) {
        w++;
      } else if (write.begin >= range.end) {
        garbled.push_back(range);
        done = true;
      } else if (write.begin <= range.begin && write.end >= range.end) {
        done = true;
      } else if (write.begin > range.begin) {
        garbled.push_back({range.begin, write.begin, nullptr, nullptr});
        range.begin = write.begin;
      } else {
        range.begin = write.end;
        w++;
      }
    }
    if (!done) garbled.push_back(range);
  }
  return garbled;
}

}  // namespace

int target_write_memory_blocks(const std::vector<memory_write_request>& requests, flash_preserve_mode preserve,
                               void (*progress_cb)(ULONGEST, void*)) {
  std::vector<memory_write_request> blocks = requests;
  for (const memory_write_request& r : blocks) dorv_assert(r.end != 0);
  std::stable_sort(blocks.begin(), blocks.end(), by_begin);

  std::vector<memory_write_request> regular;
  std::vector<memory_write_request> flash;
  split_regular_and_flash(blocks, &regular, &flash);

  std::vector<memory_write_request> erased = compute_erased(flash);
  std::vector<std::unique_ptr<unsigned char[]>> read_back;
  if (preserve == flash_preserve) {
    for (memory_write_request& r : compute_garbled(erased, flash)) {
      dorv_assert(r.data == NULL);
      ULONGEST length = r.end - r.begin;
      read_back.push_back(std::make_unique<unsigned char[]>(length));
      r.data = read_back.back().get();
      int err = target_read_memory(static_cast<CORE_ADDR>(r.begin), r.data, static_cast<int>(length));
      if (err != 0) return err;
      flash.push_back(r);
    }
    std::stable_sort(flash.begin(), flash.end(), by_begin);
  }

  for (const memory_write_request& r : regular) {
    LONGEST length = static_cast<LONGEST>(r.end - r.begin);
    LONGEST written = target_write_with_progress(&current_target, TARGET_OBJECT_MEMORY, nullptr, r.data, r.begin,
                                                 length, progress_cb, r.baton);
    if (written < length) return -1;
  }

  if (!erased.empty()) {
    for (const memory_write_request& r : erased)
      target_flash_erase(r.begin, static_cast<LONGEST>(r.end - r.begin));
    for (const memory_write_request& r : flash) {
      LONGEST length = static_cast<LONGEST>(r.end - r.begin);
      LONGEST written = target_write_with_progress(&current_target, TARGET_OBJECT_FLASH, nullptr, r.data, r.begin,
                                                   length, progress_cb, r.baton);
      if (written < length) {
        // The target leaves programming mode before the error is raised.
        target_flash_done();
        error(_("Error writing data to flash"));
      }
    }
    target_flash_done();
  }
  return 0;
}
