// Read-only mappings of whole input files, which the open-file cache reads from in place
// of positioned reads. A mapping outlives the descriptor it was made from, so the cache
// may close the stream and go on reading. A small file is read whole into memory with
// one positioned read instead, which stands in for its mapping in all that follows (it
// cannot lose pages).
//
// Together the mappings stay under a budget of address space, which bounds too what they
// add to the process's resident pages (every page read through a mapping counts while
// it stays mapped). Past the budget the least recently read mapping goes, and its file
// is read with positioned reads from then on: a link reads its inputs in turn several
// times over, and a file mapped again on every round would cost more than it saves.
//
// A file that shrinks while mapped (another process truncates it) loses the pages past
// its new end, and touching them raises SIGBUS: a handler installed with the first
// mapping maps zero pages over the lost range and marks it, so that reads report the
// file truncated where the process would otherwise die. A SIGBUS elsewhere keeps the
// action it had.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct zel_file_map;

// Where a file keeps its mapping: `map` is cleared when the mapping goes, and `refused`
// set when the budget took it back.
struct zel_file_map_slot {
  zel_file_map* map;
  bool refused;
};

struct zel_file_map {
  const unsigned char* data;
  size_t size;    // the file's size when it was mapped
  size_t length;  // the mapping's length: the size rounded up to whole pages
  // Where the pages were lost, from this offset on (`size` while the file is whole); the
  // signal handler lowers it.
  std::atomic<size_t> intact;
  zel_file_map_slot* slot;
  zel_file_map* next;  // towards the least recently read
  zel_file_map* prev;
  bool copied;  // read into memory (a small file) rather than mapped
  // How far past `data` reading is allowed: a mapping's whole pages, or a copy's zero
  // padding.
  const unsigned char* readable_end;
};

// Maps `size` bytes of the regular file open on `fd` (or reads them, for a small file)
// into slot->map, making room under the budget. False when the file cannot be mapped:
// empty, larger than the budget, or the system refuses.
bool zel_file_map_open(int fd, uint64_t size, zel_file_map_slot* slot);
// Unmaps slot->map, if any.
void zel_file_map_close(zel_file_map_slot* slot);
// Unmaps every mapping (their files may be mapped again).
void zel_file_map_release_all();

// Copies up to `n` bytes at `offset` into `out`; returns how many intact bytes came
// (short at the end of the file, or where its pages were lost).
size_t zel_file_map_copy(zel_file_map* map, void* out, uint64_t offset, size_t n);

// Bytes of a mapping read where they lie, in place of a copy. They stay readable while
// the file is mapped, but pages lost to a truncation read as zeros: a caller checks
// `zel_file_view_intact` once it is done with them, as a copy does after its memcpy.
struct zel_file_view {
  const unsigned char* data;
  size_t size;
  // The mapping's end, which its whole pages allow reading up to (past the file's end
  // they read as zeros): for reads a block at a time that stop at a terminator.
  const unsigned char* readable_end;
  zel_file_map* map;
  size_t offset;  // of data in the file
};

// A view of `n` bytes at `offset`: false when they are not all intact now.
bool zel_file_map_view(zel_file_map* map, uint64_t offset, size_t n, zel_file_view* view);
// Whether no page of the view's bytes has been lost since it was made.
bool zel_file_view_intact(const zel_file_view& view);
// Lets the process's resident pages go that lie wholly inside the view's bytes, for a
// caller done with bytes it will not read again (a copy keeps its bytes): the mapping
// stays, and a later read takes them from the file again.
void zel_file_view_let_go(const zel_file_view& view);

// The budget of address space for all mappings together, in bytes (lowering it unmaps
// what no longer fits); and what is mapped now.
size_t zel_file_map_budget();
void zel_file_map_set_budget(size_t bytes);
size_t zel_file_map_total();
