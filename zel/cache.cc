// The open-file cache: at most ten streams stay open; the least recently used cacheable
// one is closed when room is needed and reopened transparently, at its saved position,
// on its next use. The files form a ring through lru_next/lru_prev with the most recently
// used at the head.
//
// A stream only read (and the archive members that share it) is read through a block of
// its own with positioned reads: seeking is then only a change of a number, and the many
// small reads of headers and records come out of one block, so that reading an archive
// costs a few system calls a member rather than a seek and a read for every record.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/paths.h"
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

struct zel_read_block {
  static constexpr size_t kSize = 16384;
  file_ptr position;  // where the next read starts: the stream's own position is not used
  file_ptr start;     // the file position of data[0]
  size_t length;      // how many bytes of data are valid
  unsigned char data[kSize];
};

namespace {

// The read block of an open stream, made on first use at the stream's position; null for
// a stream that is also written, or that is not a regular file (a pipe cannot be read at
// a position).
zel_read_block* block_of(zel* owner, FILE* f) {
  if (owner->direction != read_direction) return nullptr;
  if (owner->read_block == nullptr) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto* b = static_cast<zel_read_block*>(malloc(sizeof(zel_read_block)));
    if (b == nullptr) return nullptr;  // plain stream reads still work
    b->position = real_ftell(f);
    b->start = 0;
    b->length = 0;
    owner->read_block = b;
  }
  return owner->read_block;
}

ssize_t read_at(int fd, void* buf, size_t n, file_ptr position) {
  ssize_t r;
  do r = pread(fd, buf, n, position);
  while (r < 0 && errno == EINTR);
  return r;
}

// Reads like fread from the block's position: whole blocks are fetched, and a request
// larger than a block goes straight into the caller's buffer.
file_ptr block_read(zel_read_block* b, int fd, void* buf, file_ptr nbytes) {
  auto* out = static_cast<unsigned char*>(buf);
  file_ptr done = 0;
  while (done < nbytes) {
    if (b->position >= b->start && b->position < b->start + static_cast<file_ptr>(b->length)) {
      size_t offset = static_cast<size_t>(b->position - b->start);
      size_t n = std::min(b->length - offset, static_cast<size_t>(nbytes - done));
      memcpy(out + done, b->data + offset, n);
      done += static_cast<file_ptr>(n);
      b->position += static_cast<file_ptr>(n);
      continue;
    }
    size_t want = static_cast<size_t>(nbytes - done);
    bool direct = want >= zel_read_block::kSize;
    ssize_t r = direct ? read_at(fd, out + done, want, b->position)
                       : read_at(fd, b->data, zel_read_block::kSize, b->position);
    if (r < 0) {
      zel_set_error(zel_error_system_call);
      return -1;
    }
    if (r == 0) break;
    if (direct) {
      done += r;
      b->position += r;
    } else {
      b->start = b->position;
      b->length = static_cast<size_t>(r);
    }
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

bool cache_delete(zel* abfd) {
  free(abfd->read_block);
  abfd->read_block = nullptr;
  bool ret = fclose(static_cast<FILE*>(abfd->stream)) == 0;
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
  to_kill->position = to_kill->read_block != nullptr ? to_kill->read_block->position
                                                      : real_ftell(static_cast<FILE*>(to_kill->stream));
  if (to_kill->direction == no_direction || to_kill->direction == read_direction) {
    // Keep the time seen at first open even if the file is replaced while closed.
    zel_get_mtime(to_kill);
    to_kill->mtime_set = true;
  }
  return cache_delete(to_kill);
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
  FILE* f = cache_lookup(abfd, 0);
  if (f == nullptr) return 0;
  if (zel_read_block* b = block_of(owner_of(abfd), f)) return block_read(b, fileno(f), buf, nbytes);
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

file_ptr cache_bwrite(zel* abfd, const void* buf, file_ptr nbytes) {
  FILE* f = cache_lookup(abfd, 0);
  if (f == nullptr) return 0;
  size_t nwrite = fwrite(buf, 1, static_cast<size_t>(nbytes), f);
  if (static_cast<file_ptr>(nwrite) < nbytes && ferror(f)) {
    zel_set_error(zel_error_system_call);
    return -1;
  }
  return static_cast<file_ptr>(nwrite);
}

file_ptr cache_btell(zel* abfd) {
  FILE* f = cache_lookup(abfd, CACHE_NO_OPEN);
  if (f == nullptr) {
    return owner_of(abfd)->position;
  }
  if (zel_read_block* b = block_of(owner_of(abfd), f)) return b->position;
  return real_ftell(f);
}

int cache_bseek(zel* abfd, file_ptr offset, int whence) {
  // A reopened stream must be back at its saved position before a relative move.
  FILE* f = cache_lookup(abfd, whence != SEEK_CUR ? CACHE_NO_SEEK : 0);
  if (f == nullptr) return -1;
  if (zel_read_block* b = block_of(owner_of(abfd), f)) {
    file_ptr target = whence == SEEK_SET ? offset : b->position + offset;
    if (whence != SEEK_SET && whence != SEEK_CUR) target = -1;
    if (target < 0) {
      errno = EINVAL;
      return -1;
    }
    b->position = target;
    return 0;
  }
  return real_fseek(f, offset, whence);
}

int cache_bclose(zel* abfd) { return zel_cache_close(abfd) ? 1 : 0; }

int cache_bflush(zel* abfd) {
  FILE* f = cache_lookup(abfd, CACHE_NO_OPEN);
  if (f == nullptr) return 0;
  int sts = fflush(f);
  if (sts < 0) zel_set_error(zel_error_system_call);
  return sts;
}

int cache_bstat(zel* abfd, struct stat* sb) {
  FILE* f = cache_lookup(abfd, CACHE_NO_SEEK_ERROR);
  if (f == nullptr) return -1;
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
  if (abfd->io_ops != &cache_iovec || abfd->stream == nullptr) return true;
  return cache_delete(abfd);
}

bool zel_cache_close_all() {
  bool ret = true;
  while (cache_head != nullptr) ret &= zel_cache_close(cache_head);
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
        if (stat(abfd->filename, &s) == 0 && s.st_size != 0) unlink_if_ordinary(abfd->filename);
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
