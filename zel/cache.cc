// The open-file cache: at most ten streams stay open; the least recently used cacheable
// one is closed when room is needed and reopened transparently, at its saved position,
// on its next use. The files form a ring through lru_next/lru_prev with the most recently
// used at the head.
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "support/paths.h"
#include "zel/libzel/libzel.h"

namespace {

zel* cache_head = nullptr;
int open_files = 0;

enum : int { CACHE_NO_OPEN = 1, CACHE_NO_SEEK = 2, CACHE_NO_SEEK_ERROR = 4 };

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
  to_kill->position = real_ftell(static_cast<FILE*>(to_kill->stream));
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
    zel* rec = abfd->containing_archive != nullptr ? abfd->containing_archive : abfd;
    return rec->position;
  }
  return real_ftell(f);
}

int cache_bseek(zel* abfd, file_ptr offset, int whence) {
  // A reopened stream must be back at its saved position before a relative move.
  FILE* f = cache_lookup(abfd, whence != SEEK_CUR ? CACHE_NO_SEEK : 0);
  if (f == nullptr) return -1;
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
