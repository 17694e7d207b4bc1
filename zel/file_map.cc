// Read-only mappings of input files under a budget, and the SIGBUS handler that turns a
// file shrinking under its mapping into a truncation error. A small file is read whole
// into memory instead, which stands in for its mapping.
#include "zel/libzel/file_map.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "zel/libzel/write_block.h"

namespace {

// A 32-bit process has 4 GiB of address space in all, which the heap needs too.
size_t budget = size_t{256} << 20;
size_t total = 0;
// Every mapping, the most recently read first. The signal handler walks it: it changes
// only outside any access to mapped bytes, so the handler never sees it half changed.
zel_file_map* maps = nullptr;
zel_file_map* oldest = nullptr;

bool handler_installed = false;
struct sigaction previous;

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The pages from the faulting one to the end of its mapping are gone from the file: zero
// pages take their place, and the mapping notes where its intact bytes end.
void on_sigbus(int sig, siginfo_t* info, void* context) {
  auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (zel_file_map* m = maps; m != nullptr; m = m->next) {
    if (m->copied) continue;
    auto base = reinterpret_cast<uintptr_t>(m->data);
    if (at < base || at - base >= m->length) continue;
    uintptr_t page = at & ~(uintptr_t{page_size()} - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), m->length - (page - base), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    size_t lost = page - base;
    if (lost < m->intact.load(std::memory_order_relaxed))
      m->intact.store(lost, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return;
  }
  // Not ours: whoever handled the signal before does, else its default action comes as
  // soon as the handler returns.
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

void install_handler() {
  if (handler_installed) return;
  struct sigaction action {};
  action.sa_sigaction = on_sigbus;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &previous) == 0) handler_installed = true;
}

void unlink_map(zel_file_map* m) {
  if (m->prev != nullptr) m->prev->next = m->next;
  else maps = m->next;
  if (m->next != nullptr) m->next->prev = m->prev;
  else oldest = m->prev;
}

void push_front(zel_file_map* m) {
  m->prev = nullptr;
  m->next = maps;
  if (maps != nullptr) maps->prev = m;
  else oldest = m;
  maps = m;
}

void unmap(zel_file_map* m, bool refuse) {
  unlink_map(m);
  if (m->copied) free(const_cast<unsigned char*>(m->data));
  else munmap(const_cast<unsigned char*>(m->data), m->length);
  total -= m->length;
  m->slot->map = nullptr;
  if (refuse) m->slot->refused = true;
  delete m;
}

// Unmaps the least recently read mappings until `length` more fit.
void make_room(size_t length) {
  while (oldest != nullptr && total + length > budget) unmap(oldest, true);
}

void note_read(zel_file_map* m) {
  if (m == maps) return;
  unlink_map(m);
  push_front(m);
}

// Reads the first `size` bytes of the file open on `fd` into memory, with zeros after
// them up to `length`; null when a read fails. A file that shrank meanwhile keeps what
// was there, and `*got` says how much that is.
unsigned char* read_whole(int fd, size_t size, size_t length, size_t* got) {
  auto* copy = static_cast<unsigned char*>(malloc(length));
  if (copy == nullptr) return nullptr;
  size_t done = 0;
  while (done < size) {
    ssize_t r = zel_read_at(fd, copy + done, size - done, static_cast<file_ptr>(done));
    if (r < 0) {
      free(copy);
      return nullptr;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  memset(copy + done, 0, length - done);
  *got = done;
  return copy;
}

}  // namespace

bool zel_file_map_open(int fd, uint64_t size, zel_file_map_slot* slot) {
  size_t pages = page_size();
  if (size == 0 || budget < pages || size > budget - pages) return false;
  // Copies and mappings alike are charged whole pages against the budget.
  size_t length = (static_cast<size_t>(size) + pages - 1) & ~(pages - 1);
  make_room(length);
  // A small file (an object) is nearly always read whole, and soon: one read into memory
  // costs less than a mapping and its page faults. Zero bytes after the copy stand for
  // the rest of a mapping's last page, for readers that look a block past the end.
  constexpr size_t kCopyWhole = size_t{16} << 10;
  constexpr size_t kCopyPad = 16;
  if (size <= kCopyWhole) {
    size_t got = 0;
    unsigned char* copy = read_whole(fd, static_cast<size_t>(size),
                                     static_cast<size_t>(size) + kCopyPad, &got);
    if (copy == nullptr) return false;
    auto* m = new zel_file_map{copy, static_cast<size_t>(size), length, {got}, slot,
                               nullptr, nullptr, true, copy + size + kCopyPad};
    push_front(m);
    total += length;
    slot->map = m;
    return true;
  }
  // A larger one that is still small enough to be read whole has its pages mapped in at
  // once rather than a fault at a time; a large one (an archive, a shared library) is
  // read in places.
  constexpr size_t kReadWhole = size_t{1} << 20;
  int populate = length <= kReadWhole ? MAP_POPULATE : 0;
  void* data = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | populate, fd, 0);
  if (data == MAP_FAILED) return false;
  install_handler();
  auto* bytes = static_cast<const unsigned char*>(data);
  auto* m = new zel_file_map{bytes, static_cast<size_t>(size), length, {static_cast<size_t>(size)},
                             slot, nullptr, nullptr, false, bytes + length};
  push_front(m);
  total += length;
  slot->map = m;
  return true;
}

void zel_file_map_close(zel_file_map_slot* slot) {
  if (slot->map != nullptr) unmap(slot->map, false);
}

void zel_file_map_release_all() {
  while (maps != nullptr) unmap(maps, false);
}

size_t zel_file_map_copy(zel_file_map* map, void* out, uint64_t offset, size_t n) {
  size_t intact = map->intact.load(std::memory_order_relaxed);
  if (offset >= intact) return 0;
  n = std::min<size_t>(n, intact - static_cast<size_t>(offset));
  note_read(map);
  memcpy(out, map->data + offset, n);
  // Pages lost during the copy came as zeros: only what lies below them counts.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  intact = map->intact.load(std::memory_order_relaxed);
  if (offset >= intact) return 0;
  return std::min<size_t>(n, intact - static_cast<size_t>(offset));
}

bool zel_file_map_view(zel_file_map* map, uint64_t offset, size_t n, zel_file_view* view) {
  size_t intact = map->intact.load(std::memory_order_relaxed);
  if (offset > intact || n > intact - static_cast<size_t>(offset)) return false;
  note_read(map);
  *view = zel_file_view{map->data + offset, n, map->readable_end, map,
                        static_cast<size_t>(offset)};
  return true;
}

bool zel_file_view_intact(const zel_file_view& view) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  size_t intact = view.map->intact.load(std::memory_order_relaxed);
  return view.offset <= intact && view.size <= intact - view.offset;
}

void zel_file_view_let_go(const zel_file_view& view) {
  if (view.map == nullptr || view.map->copied) return;
  uintptr_t page = page_size();
  auto start = reinterpret_cast<uintptr_t>(view.data);
  uintptr_t lo = (start + page - 1) & ~(page - 1);
  uintptr_t hi = (start + view.size) & ~(page - 1);
  // Only a hint: pages that stay resident cost memory, not correctness.
  if (lo < hi) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
}

size_t zel_file_map_budget() { return budget; }

void zel_file_map_set_budget(size_t bytes) {
  budget = bytes;
  make_room(0);
}

size_t zel_file_map_total() { return total; }
