// The write block of a written stream: pieces gathered in runs and written out a run at
// a time (see zel/libzel/write_block.h).
#include "zel/libzel/write_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "zel/libzel/libzel.h"

namespace {

using write_run = zel_write_block::run;
constexpr size_t kNoRun = zel_write_block::kRuns;

file_ptr end_of(const write_run& r) { return r.start + static_cast<file_ptr>(r.length); }

// Whether the file holds only zeros in [lo, hi): nothing was ever written there.
bool known_zero(const zel_write_block* b, file_ptr lo, file_ptr hi) {
  auto after = b->filled.lower_bound(hi);
  return after == b->filled.begin() || std::prev(after)->second <= lo;
}

// Records that [lo, hi) may now hold bytes other than zeros.
void note_filled(zel_write_block* b, file_ptr lo, file_ptr hi) {
  if (lo >= hi) return;
  auto it = b->filled.upper_bound(lo);
  if (it != b->filled.begin() && std::prev(it)->second >= lo) {
    --it;
    lo = it->first;
    hi = std::max(hi, it->second);
    it = b->filled.erase(it);
  }
  while (it != b->filled.end() && it->first <= hi) {
    hi = std::max(hi, it->second);
    it = b->filled.erase(it);
  }
  b->filled.emplace_hint(it, lo, hi);
}

bool write_at(zel_write_block* b, int fd, const unsigned char* data, size_t n, file_ptr position) {
  // Even a write that fails part way may have changed the file.
  note_filled(b, position, position + static_cast<file_ptr>(n));
  while (n != 0) {
    ssize_t w = pwrite(fd, data, n, position);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
    position += w;
  }
  return true;
}

void mark_written(write_run& r, size_t from, size_t to) {
  if (from >= to) return;
  size_t first = from / 64, last = (to - 1) / 64;
  uint64_t head = ~uint64_t{0} << (from & 63);
  uint64_t tail = ~uint64_t{0} >> (63 - ((to - 1) & 63));
  if (first == last) {
    r.written[first] |= head & tail;
    return;
  }
  r.written[first] |= head;
  for (size_t w = first + 1; w < last; ++w) r.written[w] = ~uint64_t{0};
  r.written[last] |= tail;
}

bool written_at(const write_run& r, size_t at) { return r.written[at / 64] >> (at & 63) & 1; }

// A run with holes takes the file's own bytes there first (zeros past its end), so that
// it goes out in one write.
bool fill_holes(zel_write_block* b, size_t i, int fd) {
  write_run& r = b->runs[i];
  size_t got = 0;
  while (got < r.length) {
    ssize_t n = zel_read_at(fd, b->disk + got, r.length - got, r.start + static_cast<file_ptr>(got));
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  memset(b->disk + got, 0, r.length - got);
  for (size_t base = 0; base < r.length; base += 64) {
    uint64_t bits = r.written[base / 64];
    if (bits == ~uint64_t{0}) continue;
    size_t end = std::min(base + 64, r.length);
    for (size_t at = base; at < end; ++at)
      if (!(bits >> (at - base) & 1)) b->data[i][at] = b->disk[at];
  }
  return true;
}

// A run with holes on a descriptor that cannot be read: each written stretch apart.
bool write_stretches(zel_write_block* b, size_t i, int fd) {
  const write_run& r = b->runs[i];
  for (size_t at = 0; at < r.length;) {
    if (!written_at(r, at)) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < r.length && written_at(r, end)) ++end;
    if (!write_at(b, fd, b->data[i] + at, end - at, r.start + static_cast<file_ptr>(at)))
      return false;
    at = end;
  }
  return true;
}

bool flush_run(zel_write_block* b, size_t i, int fd) {
  write_run& r = b->runs[i];
  if (r.length == 0) return true;
  bool ok = r.holes && !b->readable
                ? write_stretches(b, i, fd)
                : (!r.holes || fill_holes(b, i, fd)) && write_at(b, fd, b->data[i], r.length, r.start);
  r.length = 0;
  if (!ok) {
    // As for a short write of the stream: the file system is full (or the file too big).
    errno = ENOSPC;
    zel_set_error(zel_error_system_call);
  }
  return ok;
}

// Writes out every run but `keep` that meets [lo, hi).
bool flush_meeting(zel_write_block* b, size_t keep, file_ptr lo, file_ptr hi, int fd) {
  bool ok = true;
  for (size_t i = 0; i < zel_write_block::kRuns; ++i) {
    const write_run& r = b->runs[i];
    if (i != keep && r.length != 0 && r.start < hi && lo < end_of(r)) ok &= flush_run(b, i, fd);
  }
  return ok;
}

// The run that can take n bytes at the block's position: one that holds or ends at the
// position first, else one that ends before it within its size (leaving a gap).
size_t joining_run(zel_write_block* b, size_t n) {
  size_t found = kNoRun;
  for (size_t i = 0; i < zel_write_block::kRuns; ++i) {
    const write_run& r = b->runs[i];
    // In file offsets: a position 4 GiB past a run must not wrap into it.
    if (r.length == 0 || b->position < r.start ||
        b->position - r.start > static_cast<file_ptr>(zel_write_block::kRunSize - n))
      continue;
    if (b->position <= end_of(r)) return i;
    if (found == kNoRun) found = i;
  }
  return found;
}

// The run that takes n bytes (below a run's size) at the block's position, once what
// they would cover elsewhere is written out; kNoRun with the error set when a write
// fails.
size_t run_for(zel_write_block* b, int fd, size_t n) {
  file_ptr lo = b->position, hi = lo + static_cast<file_ptr>(n);
  size_t i = joining_run(b, n);
  if (i != kNoRun) {
    // Older bytes of other runs in the range covered now, gap included, go out first.
    // Runs are disjoint: those below this one end before it, so only one that starts
    // above it and below the write's end can meet the range.
    write_run& r = b->runs[i];
    if (r.starts_seen != b->starts) {
      r.next_start = INT64_MAX;
      for (const write_run& o : b->runs)
        if (&o != &r && o.length != 0 && o.start >= r.start)
          r.next_start = std::min(r.next_start, o.start);
      r.starts_seen = b->starts;
    }
    if (r.next_start >= hi) return i;
    file_ptr from = std::min(end_of(r), lo);
    return flush_meeting(b, i, from, hi, fd) ? i : kNoRun;
  }
  if (!flush_meeting(b, kNoRun, lo, hi, fd)) return kNoRun;
  i = 0;
  for (size_t j = 0; j < zel_write_block::kRuns; ++j) {
    if (b->runs[j].length == 0) {
      i = j;
      break;
    }
    if (b->runs[j].used < b->runs[i].used) i = j;
  }
  if (!flush_run(b, i, fd)) return kNoRun;
  b->runs[i].start = lo;
  b->runs[i].holes = false;
  ++b->starts;
  return i;
}

// From now on run r keeps which of its bytes were written: all it holds so far.
void start_holes(write_run& r) {
  r.holes = true;
  size_t full = r.length / 64;
  std::fill(r.written, r.written + full, ~uint64_t{0});
  if (r.length & 63) r.written[full] = (uint64_t{1} << (r.length & 63)) - 1;
}

// Records n bytes at `at` in run i as written. A gap the run skips is zeros where the
// file holds nothing yet, and otherwise a hole.
void take(zel_write_block* b, size_t i, file_ptr at, size_t n) {
  write_run& r = b->runs[i];
  auto offset = static_cast<size_t>(at - r.start);
  if (offset > r.length && !r.holes) {
    if (known_zero(b, end_of(r), at)) memset(b->data[i] + r.length, 0, offset - r.length);
    else start_holes(r);
  }
  if (r.holes) {
    if (offset + n > r.length) {
      // The bits past the old length are cleared as the run grows into them.
      size_t first = r.length / 64, last = (offset + n - 1) / 64;
      if (r.length & 63) r.written[first] &= (uint64_t{1} << (r.length & 63)) - 1;
      else if (first <= last) r.written[first] = 0;
      for (size_t w = first + 1; w <= last; ++w) r.written[w] = 0;
    }
    mark_written(r, offset, offset + n);
  }
  r.length = std::max(r.length, offset + n);
  r.used = ++b->clock;
  b->position = at + static_cast<file_ptr>(n);
}

}  // namespace

ssize_t zel_read_at(int fd, void* buf, size_t n, file_ptr position) {
  ssize_t r;
  do r = pread(fd, buf, n, position);
  while (r < 0 && errno == EINTR);
  return r;
}

zel_write_block* zel_write_block_make(FILE* f) {
  struct stat st;
  if (fflush(f) != 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto* b = new (std::nothrow) zel_write_block;
  if (b == nullptr) return nullptr;
  b->position = real_ftell(f);
  b->readable = (fcntl(fileno(f), F_GETFL) & O_ACCMODE) != O_WRONLY;
  b->clock = 0;
  b->starts = 0;
  b->window_run = kNoRun;
  for (size_t i = 0; i < zel_write_block::kRuns; ++i) {
    b->runs[i].length = 0;
    b->runs[i].used = 0;
    b->runs[i].written = b->bitmaps[i];
    b->runs[i].starts_seen = UINT64_MAX;
  }
  note_filled(b, 0, st.st_size);
  return b;
}

bool zel_write_block_free(zel_write_block* b, int fd) {
  bool ok = zel_write_block_flush(b, fd);
  delete b;
  return ok;
}

bool zel_write_block_flush(zel_write_block* b, int fd) {
  bool ok = true;
  for (size_t i = 0; i < zel_write_block::kRuns; ++i) ok &= flush_run(b, i, fd);
  return ok;
}

file_ptr zel_write_block_write(zel_write_block* b, int fd, const void* buf, file_ptr nbytes) {
  b->window_run = kNoRun;
  auto n = static_cast<size_t>(nbytes);
  file_ptr lo = b->position;
  if (n >= zel_write_block::kRunSize) {
    if (!flush_meeting(b, kNoRun, lo, lo + nbytes, fd)) return -1;
    if (!write_at(b, fd, static_cast<const unsigned char*>(buf), n, lo)) {
      zel_set_error(zel_error_system_call);
      return -1;
    }
    b->position = lo + nbytes;
    return nbytes;
  }
  size_t i = run_for(b, fd, n);
  if (i == kNoRun) return -1;
  memcpy(b->data[i] + (lo - b->runs[i].start), buf, n);
  take(b, i, lo, n);
  return nbytes;
}

unsigned char* zel_write_block_window(zel_write_block* b, int fd, size_t n, bool* failed) {
  b->window_run = kNoRun;
  if (n == 0 || n >= zel_write_block::kRunSize) return nullptr;
  size_t i = run_for(b, fd, n);
  if (i == kNoRun) {
    *failed = true;
    return nullptr;
  }
  // Only past what the run holds: a window given up leaves the run as it was.
  if (b->position < end_of(b->runs[i])) return nullptr;
  b->window_run = i;
  b->window_at = b->position;
  b->window_size = n;
  return b->data[i] + (b->position - b->runs[i].start);
}

bool zel_write_block_commit(zel_write_block* b, size_t n) {
  size_t i = b->window_run;
  b->window_run = kNoRun;
  // Only writes take runs over: a run written out meanwhile is free, and the window's
  // bytes start it again (what lay below them went out).
  if (i == kNoRun || n != b->window_size) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  take(b, i, b->window_at, n);
  return true;
}

file_ptr zel_write_block_read(zel_write_block* b, int fd, void* buf, file_ptr nbytes) {
  if (!zel_write_block_flush(b, fd)) return -1;
  auto* out = static_cast<unsigned char*>(buf);
  file_ptr done = 0;
  while (done < nbytes) {
    ssize_t r = zel_read_at(fd, out + done, static_cast<size_t>(nbytes - done), b->position);
    if (r < 0) {
      zel_set_error(zel_error_system_call);
      return -1;
    }
    if (r == 0) break;
    done += r;
    b->position += r;
  }
  if (done < nbytes) zel_set_error(zel_error_file_truncated);
  return done;
}
