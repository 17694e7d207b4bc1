// The generic I/O entry points of an open file. They hide whether the file lives in
// memory, whether it is a member inside an archive (whose stream it shares), and whether
// its stream is open at the moment (the cache may have closed it).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zel/libzel/file_map.h"
#include "zel/libzel/libzel.h"

namespace {

constexpr zel_size_type kMemoryStep = 128;

zel_size_type round_up(zel_size_type n) {
  return (n + kMemoryStep - 1) & ~(kMemoryStep - 1);
}

// Frees an in-memory file's buffer after a failed growth; false with the error set.
bool drop_memory(zel_in_memory* bim) {
  free(bim->buffer);
  bim->buffer = nullptr;
  bim->size = 0;
  zel_set_error(zel_error_memory_exhausted);
  return false;
}

// Grows an in-memory file's buffer to hold `newsize` bytes; the bytes between the old
// and the new size are zero. On failure the file is left with no buffer and size 0.
bool grow_memory(zel_in_memory* bim, uint64_t newsize) {
  if (newsize > 0xffffff00u) return drop_memory(bim);
  zel_size_type old = bim->size;
  zel_size_type want = static_cast<zel_size_type>(newsize);
  if (bim->buffer == nullptr || round_up(want) > round_up(old)) {
    auto* nb = static_cast<uint8_t*>(realloc(bim->buffer, round_up(want)));
    if (nb == nullptr) return drop_memory(bim);
    bim->buffer = nb;
  }
  if (want > old) memset(bim->buffer + old, 0, want - old);
  bim->size = want;
  return true;
}

// The size of an archive member, from its member data (its second word).
bool member_size(const zel* file, uint64_t* size) {
  if (file->member_data == nullptr) return false;
  const auto* words = static_cast<const uint32_t*>(file->member_data);
  *size = words[1];
  return true;
}

}  // namespace

zel_size_type zel_bread(void* buf, zel_size_type size, zel* file) {
  uint64_t msize;
  // An in-memory stream has bounds of its own (an archive member rebuilt in memory).
  if (!(file->flags & ZEL_IN_MEMORY) && member_size(file, &msize)) {
    // Never past the member's end, whatever the position inside it.
    uint64_t left = file->position >= 0 && static_cast<uint64_t>(file->position) < msize
                        ? msize - static_cast<uint64_t>(file->position)
                        : 0;
    if (size > left) size = static_cast<zel_size_type>(left);
  }
  if (file->flags & ZEL_IN_MEMORY) {
    auto* bim = static_cast<zel_in_memory*>(file->stream);
    zel_size_type get = size;
    if (file->position < 0 || static_cast<uint64_t>(file->position) + size > bim->size) {
      get = file->position >= 0 && static_cast<uint64_t>(file->position) < bim->size
                ? static_cast<zel_size_type>(bim->size - file->position)
                : 0;
      zel_set_error(zel_error_file_truncated);
    }
    if (get != 0) memcpy(buf, bim->buffer + file->position, get);
    file->position += get;
    return get;
  }
  file_ptr nread = file->io_ops != nullptr ? file->io_ops->bread(file, buf, size) : 0;
  if (nread != -1) file->position += nread;
  return static_cast<zel_size_type>(nread);
}

zel_size_type zel_bread_original(void* buf, zel_size_type size, file_ptr offset, zel* file) {
  if (file->original_bytes == nullptr) {
    if (zel_seek(file, offset, SEEK_SET) != 0) return static_cast<zel_size_type>(-1);
    return zel_bread(buf, size, file);
  }
  zel_size_type get = size;
  if (offset < 0 || static_cast<uint64_t>(offset) + size > file->original_size) {
    get = offset >= 0 && static_cast<uint64_t>(offset) < file->original_size
              ? static_cast<zel_size_type>(file->original_size - offset)
              : 0;
    zel_set_error(zel_error_file_truncated);
  }
  if (get != 0) memcpy(buf, file->original_bytes + offset, get);
  return get;
}

zel_size_type zel_bwrite(const void* buf, zel_size_type size, zel* file) {
  if (file->flags & ZEL_IN_MEMORY) {
    auto* bim = static_cast<zel_in_memory*>(file->stream);
    uint64_t end = static_cast<uint64_t>(file->position) + size;
    if (end > bim->size && !grow_memory(bim, end)) return 0;
    if (size != 0) memcpy(bim->buffer + file->position, buf, size);
    file->position += size;
    return size;
  }
  file_ptr nwrote = file->io_ops != nullptr ? file->io_ops->bwrite(file, buf, size) : 0;
  if (nwrote != -1) file->position += nwrote;
  if (nwrote != static_cast<file_ptr>(size)) {
    errno = ENOSPC;
    zel_set_error(zel_error_system_call);
    file->output_failed = true;
  }
  return static_cast<zel_size_type>(nwrote);
}

void* zel_bwrite_window(zel* file, zel_size_type size, bool* failed) {
  if ((file->flags & ZEL_IN_MEMORY) || file->io_ops != &cache_iovec) return nullptr;
  return zel_cache_write_window(file, size, failed);
}

bool zel_bwrite_commit(zel* file, zel_size_type size) {
  if (!zel_cache_write_commit(file, size)) {
    file->output_failed = true;
    return false;
  }
  file->position += size;
  return true;
}

file_ptr zel_tell(zel* file) {
  if (file->flags & ZEL_IN_MEMORY) return file->position;
  file_ptr ptr = 0;
  if (file->io_ops != nullptr) {
    ptr = file->io_ops->btell(file);
    if (file->containing_archive != nullptr) ptr -= static_cast<file_ptr>(file->origin);
  }
  file->position = ptr;
  return ptr;
}

int zel_flush(zel* file) {
  if (file->flags & ZEL_IN_MEMORY) return 0;
  return file->io_ops != nullptr ? file->io_ops->bflush(file) : 0;
}

int zel_stat(zel* file, struct stat* statbuf) {
  if (file->flags & ZEL_IN_MEMORY) zel_abort();
  int result = file->io_ops != nullptr ? file->io_ops->bstat(file, statbuf) : -1;
  if (result < 0) zel_set_error(zel_error_system_call);
  return result;
}

bool zel_view_bytes(zel* file, file_ptr position, zel_size_type size, zel_file_view* view) {
  if ((file->flags & ZEL_IN_MEMORY) || position < 0) return false;
  uint64_t at = static_cast<uint64_t>(position);
  uint64_t msize;
  if (member_size(file, &msize) && (at > msize || size > msize - at)) return false;
  if (file->containing_archive != nullptr) at += file->origin;
  zel_file_map* map = zel_cache_mapping(file);
  return map != nullptr && zel_file_map_view(map, at, size, view);
}

int zel_seek(zel* file, file_ptr position, int direction) {
  if (direction != SEEK_SET && direction != SEEK_CUR) zel_assert(__FILE__, __LINE__);
  if (direction == SEEK_CUR && position == 0) return 0;

  if (file->flags & ZEL_IN_MEMORY) {
    auto* bim = static_cast<zel_in_memory*>(file->stream);
    file_ptr newpos = direction == SEEK_SET ? position : file->position + position;
    if (newpos < 0) {
      zel_set_error(zel_error_file_truncated);
      return -1;
    }
    file->position = newpos;
    if (static_cast<uint64_t>(newpos) > bim->size) {
      if (file->direction == write_direction || file->direction == both_direction) {
        // The gap up to the new position reads as zeros.
        if (!grow_memory(bim, static_cast<uint64_t>(newpos))) return -1;
      } else {
        file->position = bim->size;
        zel_set_error(zel_error_file_truncated);
        return -1;
      }
    }
    return 0;
  }

  // Archives and their members share one stream, so they are always repositioned.
  bool shared = file->format == zel_archive || file->containing_archive != nullptr;
  if (!shared && direction == SEEK_SET && position == file->position) return 0;

  file_ptr file_position = position;
  if (direction == SEEK_SET && file->containing_archive != nullptr)
    file_position += static_cast<file_ptr>(file->origin);

  int result = file->io_ops != nullptr ? file->io_ops->bseek(file, file_position, direction)
                                       : -1;
  if (result != 0) {
    int hold_errno = errno;
    zel_tell(file);
    if (hold_errno == EINVAL) {
      zel_set_error(zel_error_file_truncated);
    } else {
      zel_set_error(zel_error_system_call);
      errno = hold_errno;
    }
    return result;
  }
  if (direction == SEEK_SET)
    file->position = position;
  else
    file->position += position;
  return 0;
}

int32_t zel_get_mtime(zel* file) {
  if (file->mtime_set) return file->mtime;
  if (file->io_ops == nullptr) return 0;
  struct stat buf;
  if (file->io_ops->bstat(file, &buf) != 0) return 0;
  file->mtime = static_cast<int32_t>(buf.st_mtime);
  return file->mtime;
}

file_ptr zel_get_size(zel* file) {
  if (file->flags & ZEL_IN_MEMORY) return static_cast<zel_in_memory*>(file->stream)->size;
  if (file->io_ops == nullptr) return 0;
  // A file only read does not change size while it is open, and every bounds check asks:
  // the system is asked once, by the record that owns the stream.
  zel* owner = file->containing_archive != nullptr ? file->containing_archive : file;
  bool reading = owner->direction == read_direction;
  if (reading && owner->size_known) return owner->known_size;
  struct stat buf;
  if (file->io_ops->bstat(file, &buf) != 0) return 0;
  if (reading) {
    owner->size_known = true;
    owner->known_size = buf.st_size;
  }
  return buf.st_size;
}

bool _zel_size_fits_file(zel* file, uint64_t size) {
  file_ptr file_size = zel_get_size(file);
  // Without a known size (a stream that cannot be asked) the read itself decides.
  if (file_size <= 0 || size <= static_cast<uint64_t>(file_size)) return true;
  zel_set_error(zel_error_file_truncated);
  return false;
}

// ---------------------------------------------------------------------------------------
// Files opened through the caller's callbacks.

namespace {

callback_stream* callbacks_of(zel* file) { return static_cast<callback_stream*>(file->stream); }

file_ptr opncls_bread(zel* file, void* buf, file_ptr nbytes) {
  callback_stream* vec = callbacks_of(file);
  file_ptr nread = vec->pread(file, vec->stream, buf, nbytes, vec->position);
  if (nread >= 0) vec->position += nread;
  // A short read is the end of the data, as for streams of the cache.
  if (nread >= 0 && nread < nbytes) zel_set_error(zel_error_file_truncated);
  return nread;
}

file_ptr opncls_bwrite(zel*, const void*, file_ptr) { return -1; }

file_ptr opncls_btell(zel* file) { return callbacks_of(file)->position; }

int opncls_bseek(zel* file, file_ptr offset, int whence) {
  callback_stream* vec = callbacks_of(file);
  switch (whence) {
    case SEEK_SET:
      vec->position = offset;
      return 0;
    case SEEK_CUR:
      vec->position += offset;
      return 0;
    default:
      return -1;
  }
}

int opncls_bclose(zel* file) {
  callback_stream* vec = callbacks_of(file);
  int status = 0;
  if (vec->close != nullptr) status = vec->close(file, vec->stream);
  file->stream = nullptr;
  return status;
}

int opncls_bflush(zel*) { return 0; }

int opncls_bstat(zel* file, struct stat* sb) {
  callback_stream* vec = callbacks_of(file);
  memset(sb, 0, sizeof(*sb));
  if (vec->stat == nullptr) return 0;
  return vec->stat(file, vec->stream, sb);
}

}  // namespace

const zel_iovec opncls_iovec = {opncls_bread,  opncls_bwrite, opncls_btell, opncls_bseek,
                                opncls_bclose, opncls_bflush, opncls_bstat};
