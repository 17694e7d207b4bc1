// The write block of a written stream (a regular file), which the open-file cache gives
// every such stream: what is written at consecutive positions gathers in a run of the
// block, and a run goes out in one positioned write when a write goes elsewhere and
// needs its room, or when the stream is read, flushed, examined or closed. A link
// writes its output in many small pieces, each after a seek, which stdio would turn
// into a seek and a write; it writes each input's pieces of many output sections in
// turn, and every section's stream of pieces fills a run of its own.
//
// A caller may also be given a window, a place in a run for the bytes of its next write,
// which it fills itself (reading a section there and relocating it in place) and then
// commits: the bytes are then written as if they had come through a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sys/types.h>

#include "zel/zel.h"

// What waits to be written: runs of bytes at consecutive positions, pairwise disjoint, so
// that they may be written out in any order.
struct zel_write_block {
  static constexpr size_t kRuns = 16;
  // Runs of 256 KiB: the 100 MB output of bench/vinder_cxx_dynamic_bench goes out in
  // 416 writes, each taking large stretches of the page cache at once (with 64 KiB runs,
  // 2,155 writes and about a tenth more of the system's time). Only the bytes used are
  // ever touched.
  static constexpr size_t kRunSize = 1 << 18;
  struct run {
    file_ptr start;
    size_t length;  // 0: free
    uint64_t used;  // when it was last written to, for reuse
    // Some bytes below the length were not written: `written` tells which (it is kept
    // only while the run has holes). At the run's writing out the file's own bytes
    // fill them.
    bool holes;
    uint64_t* written;  // kRunSize / 64 words of `bitmaps`
    // The lowest start of the other runs at or above this one's, as it was when the
    // block had seen `starts_seen` starts (a run freed since leaves it lower than now):
    // a write to this run that ends below it meets no other run.
    file_ptr next_start;
    uint64_t starts_seen;
  };
  file_ptr position;  // where the next write or read starts
  bool readable;      // the descriptor can be read (to fill holes)
  uint64_t clock;
  uint64_t starts;  // how many times a run took a start
  // The stretches of the file that may hold bytes other than zeros, from start to end,
  // merged where they meet: all of it up to its size when the block was made, and what
  // went out since. A gap a run skips elsewhere is zeros, and needs no hole.
  std::map<file_ptr, file_ptr> filled;
  // The window handed out last, until it is committed: its run (kRuns: none), place and
  // size.
  size_t window_run;
  file_ptr window_at;
  size_t window_size;
  // The runs' own records lie together, apart from their bytes: every write looks at
  // all of them.
  run runs[kRuns];
  uint64_t bitmaps[kRuns][kRunSize / 64];
  unsigned char data[kRuns][kRunSize];
  unsigned char disk[kRunSize];  // the file's own bytes under a run with holes
};

// The write block for the stream `f` (positioned where writing goes on), or null when
// it is not a regular file or there is no memory for one: its writes then go to the
// stream.
zel_write_block* zel_write_block_make(FILE* f);
// Writes out what the block holds and frees it; false with the error set when the
// system refused a write.
bool zel_write_block_free(zel_write_block* b, int fd);

// Writes like fwrite at the block's position; -1 with the error set when the system
// refuses.
file_ptr zel_write_block_write(zel_write_block* b, int fd, const void* buf, file_ptr nbytes);
// Reads like fread at the block's position, once what waits is written out.
file_ptr zel_write_block_read(zel_write_block* b, int fd, void* buf, file_ptr nbytes);
// Writes out what the block holds; false with the error set when the system refuses.
bool zel_write_block_flush(zel_write_block* b, int fd);

// A window for the next `n` bytes at the block's position, or null when it cannot give
// one (n is 0 or at least a run's size, or the place holds bytes written before) or
// when writing out what had to make room failed (`*failed` is then set, with the
// error). The window holds until the next write or window; while it is open the stream
// must not be closed. A window never committed leaves what waits as it was.
unsigned char* zel_write_block_window(zel_write_block* b, int fd, size_t n, bool* failed);
// Records the window's bytes as written and moves the position past them; false with
// the error set when no such window is open any more.
bool zel_write_block_commit(zel_write_block* b, size_t n);
// Whether a window is open.
inline bool zel_write_block_windowed(const zel_write_block* b) {
  return b->window_run != zel_write_block::kRuns;
}

// pread, restarted when a signal interrupts it.
ssize_t zel_read_at(int fd, void* buf, size_t n, file_ptr position);
