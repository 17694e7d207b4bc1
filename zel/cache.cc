// The open-file cache: at most ten streams stay open; the least recently used cacheable
// one is closed when room is needed and reopened transparently, at its saved position,
// on its next use. The files form a ring through lru_next/lru_prev with the most recently
// used at the head.
//
// A stream only read (and the archive members that share it) is read through a few
// blocks of its own with positioned reads: seeking is then only a change of a number,
// and the many small reads of headers and records come out of the blocks, so that
// reading an archive costs a few system calls a member rather than a seek and a read for
// every record. A link reads a section's contents and its relocations, which lie apart,
// in turn: each has a block, so that neither is read again.
//
// A stream written (a regular file) gathers what is written at consecutive positions in
// a block of its own and writes it out at a position when a write goes elsewhere, when
// the stream is read, flushed, examined or closed: a link writes its output in many
// small pieces, each after a seek, which stdio would turn into a seek and a write.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/paths.h"
#include "zel/libzel/file_map.h"
#include "zel/libzel/libzel.h"

namespace {

zel* cache_head = nullptr;
int open_files = 0;

enum : int { CACHE_NO_OPEN = 1, CACHE_NO_SEEK = 2, CACHE_NO_SEEK_ERROR = 4 };

// Archives and their members share one stream, held by the archive.
zel* owner_of(zel* abfd) {
  return abfd->containing_archive != nullptr ? abfd->containing_archive : abfd;
}

}  // namespace

namespace {

// The positioned-read blocks of a stream that is not mapped.
struct read_blocks {
  static constexpr size_t kSize = 16384;
  static constexpr size_t kBlocks = 4;
  struct block {
    file_ptr start;   // the file position of data[0]
    size_t length;    // how many bytes of data are valid (0: empty)
    uint64_t used;    // when it was last read from, for reuse
    unsigned char data[kSize];
  };
  uint64_t clock;
  block blocks[kBlocks];
};

}  // namespace

// How a stream only read is read: made on its first use, it lasts until the file is
// closed, across the stream being closed to make room and reopened.
struct zel_read_block {
  file_ptr position;  // where the next read starts: the stream's own position is not used
  zel_file_map_slot mapping;  // the whole file, while mapped
  bool mappable;              // a regular file, still the one first seen
  // The file as it was when first seen: a reopened stream is mapped again only while it
  // is still that file.
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  read_blocks* blocks;  // for a file not mapped, while its stream is open
};

namespace {

bool same_file(const zel_read_block* b, const struct stat& st) {
  return st.st_dev == b->device && st.st_ino == b->inode && st.st_size == b->size &&
         st.st_mtim.tv_sec == b->modified.tv_sec && st.st_mtim.tv_nsec == b->modified.tv_nsec;
}

// Maps the file open on `fd` (whose status is `st`) if it is still the file first seen.
void try_map(zel_read_block* b, int fd, const struct stat& st) {
  if (!same_file(b, st) || !zel_file_map_open(fd, static_cast<uint64_t>(st.st_size), &b->mapping))
    b->mappable = false;
}

// The read state of an open stream, made on first use at the stream's position; null for
// a stream that is also written, or that is not a regular file (a pipe cannot be read at
// a position, nor mapped). A regular file is mapped when it can be, and mapped again once
// the cache let go of it while it is still the same file; otherwise, or once the budget
// took its mapping back, it is read through a few blocks.
zel_read_block* read_state_of(zel* owner, FILE* f) {
  if (owner->direction != read_direction) return nullptr;
  zel_read_block* b = owner->read_block;
  struct stat st;
  if (b == nullptr) {
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    b = static_cast<zel_read_block*>(malloc(sizeof(zel_read_block)));
    if (b == nullptr) return nullptr;  // plain stream reads still work
    // A stream the cache opened by name is where the record says (the start, or where a
    // reopen put it) until it is first used; the caller's own stream may be anywhere.
    file_ptr at = owner->cacheable ? owner->position : real_ftell(f);
    *b = zel_read_block{at,         {nullptr, false}, true,       st.st_dev,
                        st.st_ino,  st.st_size,       st.st_mtim, nullptr};
    owner->read_block = b;
    // What the size asks of the system is known now.
    owner->size_known = true;
    owner->known_size = st.st_size;
    try_map(b, fileno(f), st);
  } else if (b->mapping.map == nullptr && b->mappable && !b->mapping.refused) {
    if (fstat(fileno(f), &st) == 0) try_map(b, fileno(f), st);
    else b->mappable = false;
  }
  if (b->mapping.map == nullptr && b->blocks == nullptr) {
    b->blocks = static_cast<read_blocks*>(malloc(sizeof(read_blocks)));
    // Without blocks every read goes to the system.
    if (b->blocks != nullptr) {
      b->blocks->clock = 0;
      for (read_blocks::block& k : b->blocks->blocks) {
        k.start = 0;
        k.length = 0;
        k.used = 0;
      }
    }
  }
  return b;
}

// Gives up what reading holds: the blocks only, or the mapping and the state too.
void drop_reading(zel* owner, bool all) {
  zel_read_block* b = owner->read_block;
  if (b == nullptr) return;
  free(b->blocks);
  b->blocks = nullptr;
  if (!all) return;
  zel_file_map_close(&b->mapping);
  free(b);
  owner->read_block = nullptr;
}

ssize_t read_at(int fd, void* buf, size_t n, file_ptr position) {
  ssize_t r;
  do r = pread(fd, buf, n, position);
  while (r < 0 && errno == EINTR);
  return r;
}

// Reads like fread from the mapping at the state's position.
file_ptr mapped_read(zel_read_block* b, void* buf, file_ptr nbytes) {
  size_t n = b->position < 0 ? 0
                             : zel_file_map_copy(b->mapping.map, buf, static_cast<uint64_t>(b->position),
                                                 static_cast<size_t>(nbytes));
  b->position += static_cast<file_ptr>(n);
  if (static_cast<file_ptr>(n) < nbytes) zel_set_error(zel_error_file_truncated);
  return static_cast<file_ptr>(n);
}

// The block that holds `position`, or null.
read_blocks::block* holding(read_blocks* b, file_ptr position) {
  for (read_blocks::block& k : b->blocks)
    if (position >= k.start && position < k.start + static_cast<file_ptr>(k.length)) return &k;
  return nullptr;
}

// The block to fill next: an empty one, else the one least recently read from.
read_blocks::block* to_refill(read_blocks* b) {
  read_blocks::block* pick = &b->blocks[0];
  for (read_blocks::block& k : b->blocks) {
    if (k.length == 0) return &k;
    if (k.used < pick->used) pick = &k;
  }
  return pick;
}

// Reads like fread from the state's position: whole blocks are fetched, and a request
// larger than a block (or any, without blocks) goes straight into the caller's buffer.
file_ptr block_read(zel_read_block* s, int fd, void* buf, file_ptr nbytes) {
  read_blocks* b = s->blocks;
  auto* out = static_cast<unsigned char*>(buf);
  file_ptr done = 0;
  while (done < nbytes) {
    if (read_blocks::block* k = b != nullptr ? holding(b, s->position) : nullptr) {
      size_t offset = static_cast<size_t>(s->position - k->start);
      size_t n = std::min(k->length - offset, static_cast<size_t>(nbytes - done));
      memcpy(out + done, k->data + offset, n);
      done += static_cast<file_ptr>(n);
      s->position += static_cast<file_ptr>(n);
      k->used = ++b->clock;
      continue;
    }
    size_t want = static_cast<size_t>(nbytes - done);
    bool direct = b == nullptr || want >= read_blocks::kSize;
    read_blocks::block* k = direct ? nullptr : to_refill(b);
    ssize_t r = direct ? read_at(fd, out + done, want, s->position)
                       : read_at(fd, k->data, read_blocks::kSize, s->position);
    if (r < 0) {
      zel_set_error(zel_error_system_call);
      return -1;
    }
    if (r == 0) break;
    if (direct) {
      done += r;
      s->position += r;
    } else {
      k->start = s->position;
      k->length = static_cast<size_t>(r);
    }
  }
  if (done < nbytes) zel_set_error(zel_error_file_truncated);
  return done;
}

}  // namespace

// What waits to be written: runs of bytes at consecutive positions, pairwise disjoint, so
// that they may be written out in any order. A link writes each input file's pieces of
// many output sections in turn: every section's stream of pieces fills a run of its own.
struct zel_write_block {
  static constexpr size_t kRuns = 16;
  static constexpr size_t kRunSize = 1 << 16;
  struct run {
    file_ptr start;
    size_t length;  // 0: free
    uint64_t used;  // when it was last written to, for reuse
    bool holes;     // some bytes below the length were not written
    uint64_t written[kRunSize / 64];  // which bytes were
  };
  file_ptr position;  // where the next write or read starts
  bool readable;      // the descriptor can be read (to fill holes)
  uint64_t clock;
  run runs[kRuns];
  unsigned char data[kRuns][kRunSize];
  unsigned char disk[kRunSize];  // the file's own bytes under a run with holes
};

namespace {

using write_run = zel_write_block::run;

// The write block of an open stream, made on first use at the stream's position; null
// for a stream only read, or that is not a regular file.
zel_write_block* write_block_of(zel* owner, FILE* f) {
  if (owner->direction != write_direction && owner->direction != both_direction) return nullptr;
  if (owner->write_block == nullptr) {
    struct stat st;
    if (fflush(f) != 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto* b = static_cast<zel_write_block*>(malloc(sizeof(zel_write_block)));
    if (b == nullptr) return nullptr;  // plain stream writes still work
    b->position = real_ftell(f);
    b->readable = (fcntl(fileno(f), F_GETFL) & O_ACCMODE) != O_WRONLY;
    b->clock = 0;
    for (write_run& r : b->runs) {
      r.length = 0;
      r.used = 0;
    }
    owner->write_block = b;
  }
  return owner->write_block;
}

bool write_at(int fd, const unsigned char* data, size_t n, file_ptr position) {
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

file_ptr end_of(const write_run& r) { return r.start + static_cast<file_ptr>(r.length); }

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
    ssize_t n = read_at(fd, b->disk + got, r.length - got, r.start + static_cast<file_ptr>(got));
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  memset(b->disk + got, 0, r.length - got);
  for (size_t at = 0; at < r.length; ++at)
    if (!written_at(r, at)) b->data[i][at] = b->disk[at];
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
    if (!write_at(fd, b->data[i] + at, end - at, r.start + static_cast<file_ptr>(at))) return false;
    at = end;
  }
  return true;
}

bool flush_run(zel_write_block* b, size_t i, int fd) {
  write_run& r = b->runs[i];
  if (r.length == 0) return true;
  bool ok = r.holes && !b->readable
                ? write_stretches(b, i, fd)
                : (!r.holes || fill_holes(b, i, fd)) && write_at(fd, b->data[i], r.length, r.start);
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

// Writes out what the block holds; false with the error set when the system refuses.
bool write_out(zel_write_block* b, int fd) {
  bool ok = true;
  for (size_t i = 0; i < zel_write_block::kRuns; ++i) ok &= flush_run(b, i, fd);
  return ok;
}

// The run that can take n bytes at the block's position: one that holds or ends at the
// position first, else one that ends before it within its size (leaving a hole).
size_t joining_run(zel_write_block* b, size_t n) {
  constexpr size_t kNone = zel_write_block::kRuns;
  size_t found = kNone;
  for (size_t i = 0; i < zel_write_block::kRuns; ++i) {
    const write_run& r = b->runs[i];
    // In file offsets: a position 4 GiB past a run must not wrap into it.
    if (r.length == 0 || b->position < r.start ||
        b->position - r.start > static_cast<file_ptr>(zel_write_block::kRunSize - n))
      continue;
    if (b->position <= end_of(r)) return i;
    if (found == kNone) found = i;
  }
  return found;
}

file_ptr block_write(zel_write_block* b, int fd, const void* buf, file_ptr nbytes) {
  auto n = static_cast<size_t>(nbytes);
  file_ptr lo = b->position, hi = lo + nbytes;
  if (n >= zel_write_block::kRunSize) {
    if (!flush_meeting(b, zel_write_block::kRuns, lo, hi, fd)) return -1;
    if (!write_at(fd, static_cast<const unsigned char*>(buf), n, lo)) {
      zel_set_error(zel_error_system_call);
      return -1;
    }
    b->position = hi;
    return nbytes;
  }
  size_t i = joining_run(b, n);
  if (i != zel_write_block::kRuns) {
    write_run& r = b->runs[i];
    // Older bytes of other runs in the range covered now, hole included, go out first.
    file_ptr from = std::min(end_of(r), lo);
    if (!flush_meeting(b, i, from, hi, fd)) return -1;
    if (lo > end_of(r)) r.holes = true;
  }
  if (i == zel_write_block::kRuns) {
    if (!flush_meeting(b, zel_write_block::kRuns, lo, hi, fd)) return -1;
    i = 0;
    for (size_t j = 0; j < zel_write_block::kRuns; ++j) {
      if (b->runs[j].length == 0) {
        i = j;
        break;
      }
      if (b->runs[j].used < b->runs[i].used) i = j;
    }
    if (!flush_run(b, i, fd)) return -1;
    b->runs[i].start = lo;
    b->runs[i].holes = false;
  }
  write_run& r = b->runs[i];
  auto offset = static_cast<size_t>(lo - r.start);
  memcpy(b->data[i] + offset, buf, n);
  if (offset + n > r.length) {
    // The bits past the old length are cleared as the run grows into them.
    size_t first = r.length / 64, last = (offset + n - 1) / 64;
    if (r.length & 63) r.written[first] &= (uint64_t{1} << (r.length & 63)) - 1;
    else if (first <= last) r.written[first] = 0;
    for (size_t w = first + 1; w <= last; ++w) r.written[w] = 0;
    r.length = offset + n;
  }
  mark_written(r, offset, offset + n);
  r.used = ++b->clock;
  b->position = hi;
  return nbytes;
}

// Before the file is read, flushed or examined, what waits is written out.
bool settle(zel* owner, FILE* f) {
  return owner->write_block == nullptr || write_out(owner->write_block, fileno(f));
}

// Reads at the block's position once what waits is written (the stream's own buffer is
// never used once the block exists).
file_ptr written_read(zel_write_block* b, int fd, void* buf, file_ptr nbytes) {
  if (!write_out(b, fd)) return -1;
  auto* out = static_cast<unsigned char*>(buf);
  file_ptr done = 0;
  while (done < nbytes) {
    ssize_t r = read_at(fd, out + done, static_cast<size_t>(nbytes - done), b->position);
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

void insert(zel* abfd) {
  if (cache_head == nullptr) {
    abfd->lru_next = abfd;
    abfd->lru_prev = abfd;
  } else {
    abfd->lru_next = cache_head;
    abfd->lru_prev = cache_head->lru_prev;
    abfd->lru_prev->lru_next = abfd;
    abfd->lru_next->lru_prev = abfd;
  }
  cache_head = abfd;
}

void snip(zel* abfd) {
  abfd->lru_prev->lru_next = abfd->lru_next;
  abfd->lru_next->lru_prev = abfd->lru_prev;
  if (abfd == cache_head) {
    cache_head = abfd->lru_next;
    if (abfd == cache_head) cache_head = nullptr;
  }
}

// Closes the stream; `all` gives up the reading state too (the file's mapping and
// position), which a stream closed to make room keeps.
bool cache_delete(zel* abfd, bool all) {
  drop_reading(abfd, all);
  bool written = true;
  if (abfd->write_block != nullptr) {
    written = write_out(abfd->write_block, fileno(static_cast<FILE*>(abfd->stream)));
    free(abfd->write_block);
    abfd->write_block = nullptr;
  }
  bool ret = fclose(static_cast<FILE*>(abfd->stream)) == 0 && written;
  if (!ret) zel_set_error(zel_error_system_call);
  snip(abfd);
  abfd->stream = nullptr;
  --open_files;
  return ret;
}

bool close_one() {
  if (cache_head == nullptr) return true;
  zel* to_kill = nullptr;
  for (zel* p = cache_head->lru_prev; to_kill == nullptr; p = p->lru_prev) {
    if (p->cacheable) {
      to_kill = p;
      break;
    }
    if (p == cache_head) break;
  }
  if (to_kill == nullptr) return true;
  to_kill->position = to_kill->read_block != nullptr    ? to_kill->read_block->position
                      : to_kill->write_block != nullptr ? to_kill->write_block->position
                                                        : real_ftell(static_cast<FILE*>(to_kill->stream));
  if (to_kill->direction == no_direction || to_kill->direction == read_direction) {
    // Keep the time seen at first open even if the file is replaced while closed.
    zel_get_mtime(to_kill);
    to_kill->mtime_set = true;
  }
  return cache_delete(to_kill, false);
}

FILE* cache_lookup(zel* abfd, int flags) {
  if (abfd->flags & ZEL_IN_MEMORY) zel_abort();
  zel* orig = abfd;
  if (abfd->containing_archive != nullptr) abfd = abfd->containing_archive;
  if (abfd == cache_head) return static_cast<FILE*>(abfd->stream);
  if (abfd->stream != nullptr) {
    snip(abfd);
    insert(abfd);
    return static_cast<FILE*>(abfd->stream);
  }
  if (flags & CACHE_NO_OPEN) return nullptr;
  if (zel_open_file(abfd) != nullptr) {
    if ((flags & CACHE_NO_SEEK) ||
        real_fseek(static_cast<FILE*>(abfd->stream), abfd->position, SEEK_SET) == 0 ||
        (flags & CACHE_NO_SEEK_ERROR))
      return static_cast<FILE*>(abfd->stream);
    zel_set_error(zel_error_system_call);
  }
  _zel_error_handler(ZEL_TEXT("reopening %B: %s\n"), orig, zel_errmsg(zel_get_error()));
  return nullptr;
}

file_ptr cache_bread(zel* abfd, void* buf, file_ptr nbytes) {
  if (nbytes == 0) return 0;
  zel* owner = owner_of(abfd);
  // A mapped file is read in place, its stream open or not.
  zel_read_block* b = owner->read_block;
  if (b == nullptr || b->mapping.map == nullptr) {
    FILE* f = cache_lookup(abfd, 0);
    if (f == nullptr) return 0;
    b = read_state_of(owner, f);
    if (b == nullptr) {
      if (zel_write_block* wb = owner->write_block) return written_read(wb, fileno(f), buf, nbytes);
      size_t nread = fread(buf, 1, static_cast<size_t>(nbytes), f);
      if (static_cast<file_ptr>(nread) < nbytes) {
        if (ferror(f)) {
          zel_set_error(zel_error_system_call);
          return -1;
        }
        zel_set_error(zel_error_file_truncated);
      }
      return static_cast<file_ptr>(nread);
    }
    if (b->mapping.map == nullptr) return block_read(b, fileno(f), buf, nbytes);
  }
  return mapped_read(b, buf, nbytes);
}

file_ptr cache_bwrite(zel* abfd, const void* buf, file_ptr nbytes) {
  FILE* f = cache_lookup(abfd, 0);
  if (f == nullptr) return 0;
  if (nbytes == 0) return 0;
  if (zel_write_block* b = write_block_of(owner_of(abfd), f)) return block_write(b, fileno(f), buf, nbytes);
  size_t nwrite = fwrite(buf, 1, static_cast<size_t>(nbytes), f);
  if (static_cast<file_ptr>(nwrite) < nbytes && ferror(f)) {
    zel_set_error(zel_error_system_call);
    return -1;
  }
  return static_cast<file_ptr>(nwrite);
}

file_ptr cache_btell(zel* abfd) {
  zel* owner = owner_of(abfd);
  if (zel_read_block* b = owner->read_block) return b->position;
  FILE* f = cache_lookup(abfd, CACHE_NO_OPEN);
  if (f == nullptr) return owner->position;
  if (zel_write_block* b = owner->write_block) return b->position;
  return real_ftell(f);
}

int cache_bseek(zel* abfd, file_ptr offset, int whence) {
  zel* owner = owner_of(abfd);
  // With a reading state or a write block the position is only a number.
  file_ptr* position = nullptr;
  if (zel_read_block* b = owner->read_block) {
    position = &b->position;
  } else {
    // A reopened stream must be back at its saved position before a relative move.
    FILE* f = cache_lookup(abfd, whence != SEEK_CUR ? CACHE_NO_SEEK : 0);
    if (f == nullptr) return -1;
    if (zel_read_block* r = read_state_of(owner, f)) position = &r->position;
    else if (zel_write_block* w = owner->write_block) position = &w->position;
    if (position == nullptr) return real_fseek(f, offset, whence);
  }
  file_ptr target = whence == SEEK_SET ? offset : *position + offset;
  if (whence != SEEK_SET && whence != SEEK_CUR) target = -1;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  *position = target;
  return 0;
}

int cache_bclose(zel* abfd) { return zel_cache_close(abfd) ? 1 : 0; }

int cache_bflush(zel* abfd) {
  FILE* f = cache_lookup(abfd, CACHE_NO_OPEN);
  if (f == nullptr) return 0;
  if (!settle(owner_of(abfd), f)) return -1;
  int sts = fflush(f);
  if (sts < 0) zel_set_error(zel_error_system_call);
  return sts;
}

int cache_bstat(zel* abfd, struct stat* sb) {
  FILE* f = cache_lookup(abfd, CACHE_NO_SEEK_ERROR);
  if (f == nullptr) return -1;
  if (!settle(owner_of(abfd), f)) return -1;
  int sts = fstat(fileno(f), sb);
  if (sts < 0) zel_set_error(zel_error_system_call);
  return sts;
}

}  // namespace

const zel_iovec cache_iovec = {cache_bread,  cache_bwrite, cache_btell, cache_bseek,
                               cache_bclose, cache_bflush, cache_bstat};

FILE* real_fopen(const char* filename, const char* modes) { return fopen(filename, modes); }
int real_fseek(FILE* file, file_ptr offset, int whence) { return fseeko(file, offset, whence); }
file_ptr real_ftell(FILE* file) { return ftello(file); }

int zel_cache_open_count() { return open_files; }

bool zel_cache_init(zel* abfd) {
  if (abfd->stream == nullptr) zel_assert(__FILE__, __LINE__);
  if (open_files >= zel_cache_max_open && !close_one()) return false;
  abfd->io_ops = &cache_iovec;
  insert(abfd);
  ++open_files;
  return true;
}

bool zel_cache_close(zel* abfd) {
  if (abfd->io_ops != &cache_iovec) return true;
  if (abfd->stream == nullptr) {
    // Closed to make room: the mapping may still be there.
    drop_reading(abfd, true);
    return true;
  }
  return cache_delete(abfd, true);
}

zel_file_map* zel_cache_mapping(zel* abfd) {
  if (abfd->io_ops != &cache_iovec) return nullptr;
  zel_read_block* b = owner_of(abfd)->read_block;
  return b != nullptr ? b->mapping.map : nullptr;
}

bool zel_cache_close_all() {
  bool ret = true;
  while (cache_head != nullptr) ret &= cache_delete(cache_head, false);
  // The files are let go of: their mappings too, which come back on the next read.
  zel_file_map_release_all();
  return ret;
}

FILE* zel_open_file(zel* abfd) {
  abfd->cacheable = true;
  if (open_files >= zel_cache_max_open && !close_one()) return nullptr;
  switch (abfd->direction) {
    case no_direction:
    case read_direction:
      abfd->stream = real_fopen(abfd->filename, "r");
      break;
    case both_direction:
    case write_direction:
      if (abfd->opened_once) {
        abfd->stream = real_fopen(abfd->filename, "r+");
        if (abfd->stream == nullptr) abfd->stream = real_fopen(abfd->filename, "w+");
      } else {
        // Remove an existing non-empty file first, so that a file someone else holds
        // open (or a link to another) is not overwritten in place.
        struct stat s;
        if (stat(abfd->filename, &s) == 0 && s.st_size != 0)
          unlink_if_ordinary_in_background(abfd->filename);
        abfd->stream = real_fopen(abfd->filename, "w+");
        abfd->opened_once = true;
      }
      break;
  }
  if (abfd->stream == nullptr) {
    zel_set_error(zel_error_system_call);
    return nullptr;
  }
  if (!zel_cache_init(abfd)) return nullptr;
  return static_cast<FILE*>(abfd->stream);
}
