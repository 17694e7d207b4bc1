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
// A stream written (a regular file) gathers what is written in a write block of its own
// (zel/write_block.cc), which is written out before the stream is read, flushed,
// examined or closed.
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
#include "zel/libzel/write_block.h"

namespace {

zel* cache_head = nullptr;
int open_files = 0;

enum : int { CACHE_NO_OPEN = 1, CACHE_NO_SEEK = 2, CACHE_NO_SEEK_ERROR = 4 };

// Archives and their members share one stream, held by the archive.
zel* owner_of(zel* file) {
  return file->containing_archive != nullptr ? file->containing_archive : file;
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
  struct stat seen;
  read_blocks* blocks;  // for a file not mapped, while its stream is open
};

namespace {

bool same_file(const zel_read_block* b, const struct stat& st) {
  const struct stat& seen = b->seen;
  return st.st_dev == seen.st_dev && st.st_ino == seen.st_ino && st.st_size == seen.st_size &&
         st.st_mtim.tv_sec == seen.st_mtim.tv_sec && st.st_mtim.tv_nsec == seen.st_mtim.tv_nsec;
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
    *b = zel_read_block{at, {nullptr, false}, true, st, nullptr};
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
    ssize_t r = direct ? zel_read_at(fd, out + done, want, s->position)
                       : zel_read_at(fd, k->data, read_blocks::kSize, s->position);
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

// The write block of an open stream, made on first use at the stream's position; null
// for a stream only read, or that is not a regular file.
zel_write_block* write_block_of(zel* owner, FILE* f) {
  if (owner->direction != write_direction && owner->direction != both_direction) return nullptr;
  if (owner->write_block == nullptr) owner->write_block = zel_write_block_make(f);
  return owner->write_block;
}

// Before the file is read, flushed or examined, what waits is written out.
bool settle(zel* owner, FILE* f) {
  return owner->write_block == nullptr || zel_write_block_flush(owner->write_block, fileno(f));
}

void insert(zel* file) {
  if (cache_head == nullptr) {
    file->lru_next = file;
    file->lru_prev = file;
  } else {
    file->lru_next = cache_head;
    file->lru_prev = cache_head->lru_prev;
    file->lru_prev->lru_next = file;
    file->lru_next->lru_prev = file;
  }
  cache_head = file;
}

void snip(zel* file) {
  file->lru_prev->lru_next = file->lru_next;
  file->lru_next->lru_prev = file->lru_prev;
  if (file == cache_head) {
    cache_head = file->lru_next;
    if (file == cache_head) cache_head = nullptr;
  }
}

// Closes the stream; `all` gives up the reading state too (the file's mapping and
// position), which a stream closed to make room keeps.
bool cache_delete(zel* file, bool all) {
  drop_reading(file, all);
  bool written = true;
  if (file->write_block != nullptr) {
    written = zel_write_block_free(file->write_block, fileno(static_cast<FILE*>(file->stream)));
    file->write_block = nullptr;
  }
  bool ret = fclose(static_cast<FILE*>(file->stream)) == 0 && written;
  if (!ret) zel_set_error(zel_error_system_call);
  snip(file);
  file->stream = nullptr;
  --open_files;
  return ret;
}

bool close_one() {
  if (cache_head == nullptr) return true;
  zel* to_kill = nullptr;
  for (zel* p = cache_head->lru_prev; to_kill == nullptr; p = p->lru_prev) {
    // A stream whose caller fills a window in its write block stays open.
    if (p->cacheable && !(p->write_block && zel_write_block_windowed(p->write_block))) {
      to_kill = p;
      break;
    }
    if (p == cache_head) break;
  }
  if (to_kill == nullptr) return true;
  // A file only read that was not read yet is read (or mapped) now, while its stream is
  // open: reading it later needs no reopened stream then.
  if (to_kill->read_block == nullptr) read_state_of(to_kill, static_cast<FILE*>(to_kill->stream));
  to_kill->position = to_kill->read_block != nullptr    ? to_kill->read_block->position
                      : to_kill->write_block != nullptr ? to_kill->write_block->position
                                                        : real_ftell(static_cast<FILE*>(to_kill->stream));
  if (to_kill->direction == no_direction || to_kill->direction == read_direction) {
    // Keep the time seen at first open even if the file is replaced while closed.
    if (to_kill->read_block != nullptr && !to_kill->mtime_set)
      to_kill->mtime = static_cast<int32_t>(to_kill->read_block->seen.st_mtime);
    else
      zel_get_mtime(to_kill);
    to_kill->mtime_set = true;
  }
  return cache_delete(to_kill, false);
}

FILE* cache_lookup(zel* file, int flags) {
  if (file->flags & ZEL_IN_MEMORY) zel_abort();
  zel* orig = file;
  if (file->containing_archive != nullptr) file = file->containing_archive;
  if (file == cache_head) return static_cast<FILE*>(file->stream);
  if (file->stream != nullptr) {
    snip(file);
    insert(file);
    return static_cast<FILE*>(file->stream);
  }
  if (flags & CACHE_NO_OPEN) return nullptr;
  if (zel_open_file(file) != nullptr) {
    if ((flags & CACHE_NO_SEEK) ||
        real_fseek(static_cast<FILE*>(file->stream), file->position, SEEK_SET) == 0 ||
        (flags & CACHE_NO_SEEK_ERROR))
      return static_cast<FILE*>(file->stream);
    zel_set_error(zel_error_system_call);
  }
  _zel_error_handler(ZEL_TEXT("reopening %B: %s\n"), orig, zel_errmsg(zel_get_error()));
  return nullptr;
}

file_ptr cache_bread(zel* file, void* buf, file_ptr nbytes) {
  if (nbytes == 0) return 0;
  zel* owner = owner_of(file);
  // A mapped file is read in place, its stream open or not.
  zel_read_block* b = owner->read_block;
  if (b == nullptr || b->mapping.map == nullptr) {
    FILE* f = cache_lookup(file, 0);
    if (f == nullptr) return 0;
    b = read_state_of(owner, f);
    if (b == nullptr) {
      if (zel_write_block* wb = owner->write_block) return zel_write_block_read(wb, fileno(f), buf, nbytes);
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

file_ptr cache_bwrite(zel* file, const void* buf, file_ptr nbytes) {
  FILE* f = cache_lookup(file, 0);
  if (f == nullptr) return 0;
  if (nbytes == 0) return 0;
  if (zel_write_block* b = write_block_of(owner_of(file), f))
    return zel_write_block_write(b, fileno(f), buf, nbytes);
  size_t nwrite = fwrite(buf, 1, static_cast<size_t>(nbytes), f);
  if (static_cast<file_ptr>(nwrite) < nbytes && ferror(f)) {
    zel_set_error(zel_error_system_call);
    return -1;
  }
  return static_cast<file_ptr>(nwrite);
}

file_ptr cache_btell(zel* file) {
  zel* owner = owner_of(file);
  if (zel_read_block* b = owner->read_block) return b->position;
  FILE* f = cache_lookup(file, CACHE_NO_OPEN);
  if (f == nullptr) return owner->position;
  if (zel_write_block* b = owner->write_block) return b->position;
  return real_ftell(f);
}

int cache_bseek(zel* file, file_ptr offset, int whence) {
  zel* owner = owner_of(file);
  // With a reading state or a write block the position is only a number.
  file_ptr* position = nullptr;
  if (zel_read_block* b = owner->read_block) {
    position = &b->position;
  } else {
    // A reopened stream must be back at its saved position before a relative move.
    FILE* f = cache_lookup(file, whence != SEEK_CUR ? CACHE_NO_SEEK : 0);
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

int cache_bclose(zel* file) { return zel_cache_close(file) ? 1 : 0; }

int cache_bflush(zel* file) {
  FILE* f = cache_lookup(file, CACHE_NO_OPEN);
  if (f == nullptr) return 0;
  if (!settle(owner_of(file), f)) return -1;
  int sts = fflush(f);
  if (sts < 0) zel_set_error(zel_error_system_call);
  return sts;
}

int cache_bstat(zel* file, struct stat* sb) {
  FILE* f = cache_lookup(file, CACHE_NO_SEEK_ERROR);
  if (f == nullptr) return -1;
  if (!settle(owner_of(file), f)) return -1;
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

void* zel_cache_write_window(zel* file, size_t n, bool* failed) {
  FILE* f = cache_lookup(file, 0);
  if (f == nullptr) {
    *failed = true;
    return nullptr;
  }
  zel_write_block* b = write_block_of(owner_of(file), f);
  return b != nullptr ? zel_write_block_window(b, fileno(f), n, failed) : nullptr;
}

bool zel_cache_write_commit(zel* file, size_t n) {
  zel_write_block* b = owner_of(file)->write_block;
  if (b == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  return zel_write_block_commit(b, n);
}

bool zel_cache_init(zel* file) {
  if (file->stream == nullptr) zel_assert(__FILE__, __LINE__);
  if (open_files >= zel_cache_max_open && !close_one()) return false;
  file->io_ops = &cache_iovec;
  insert(file);
  ++open_files;
  return true;
}

bool zel_cache_close(zel* file) {
  if (file->io_ops != &cache_iovec) return true;
  if (file->stream == nullptr) {
    // Closed to make room: the mapping may still be there.
    drop_reading(file, true);
    return true;
  }
  return cache_delete(file, true);
}

zel_file_map* zel_cache_mapping(zel* file) {
  if (file->io_ops != &cache_iovec) return nullptr;
  zel_read_block* b = owner_of(file)->read_block;
  return b != nullptr ? b->mapping.map : nullptr;
}

bool zel_cache_status(zel* file, struct stat* status) {
  if (file->io_ops != &cache_iovec || file->containing_archive != nullptr) return false;
  zel_read_block* b = file->read_block;
  if (b == nullptr || b->mapping.map == nullptr) return false;
  *status = b->seen;
  return true;
}

bool zel_cache_close_all() {
  bool ret = true;
  while (cache_head != nullptr) ret &= cache_delete(cache_head, false);
  // The files are let go of: their mappings too, which come back on the next read.
  zel_file_map_release_all();
  return ret;
}

FILE* zel_open_file(zel* file) {
  file->cacheable = true;
  if (open_files >= zel_cache_max_open && !close_one()) return nullptr;
  switch (file->direction) {
    case no_direction:
    case read_direction:
      file->stream = real_fopen(file->filename, "r");
      break;
    case both_direction:
    case write_direction:
      if (file->opened_once) {
        file->stream = real_fopen(file->filename, "r+");
        if (file->stream == nullptr) file->stream = real_fopen(file->filename, "w+");
      } else {
        // Remove an existing non-empty file first, so that a file someone else holds
        // open (or a link to another) is not overwritten in place.
        struct stat s;
        if (stat(file->filename, &s) == 0 && s.st_size != 0)
          unlink_if_ordinary_in_background(file->filename);
        file->stream = real_fopen(file->filename, "w+");
        file->opened_once = true;
      }
      break;
  }
  if (file->stream == nullptr) {
    zel_set_error(zel_error_system_call);
    return nullptr;
  }
  if (!zel_cache_init(file)) return nullptr;
  return static_cast<FILE*>(file->stream);
}
