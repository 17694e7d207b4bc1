// Making, opening and closing `zel` records, and the per-file arena.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/objalloc.h"
#include "support/paths.h"
#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"

namespace {

uint32_t file_id_counter = 0;

}  // namespace

uint32_t _zel_next_file_id() { return file_id_counter; }

zel* _zel_new_zel() {
  auto* nbfd = static_cast<zel*>(zel_zmalloc(sizeof(zel)));
  if (nbfd == nullptr) return nullptr;
  nbfd->id = file_id_counter++;
  nbfd->arena = objalloc_create();
  if (nbfd->arena == nullptr) {
    zel_set_error(zel_error_memory_exhausted);
    free(nbfd);
    return nullptr;
  }
  nbfd->direction = no_direction;
  nbfd->arch_info = &zel_default_arch_struct;
  if (!zel_hash_table_init_n(&nbfd->section_table, zel_section_hash_newfunc,
                             sizeof(zel_hash_entry) + sizeof(zel_section),
                             kSectionTableSize)) {
    objalloc_free(nbfd->arena);
    free(nbfd);
    return nullptr;
  }
  return nbfd;
}

zel* _zel_new_zel_contained_in(zel* outer) {
  zel* nbfd = _zel_new_zel();
  if (nbfd == nullptr) return nullptr;
  nbfd->target = outer->target;
  nbfd->io_ops = outer->io_ops;
  nbfd->target_defaulted = outer->target_defaulted;
  nbfd->containing_archive = outer;
  nbfd->direction = read_direction;
  return nbfd;
}

bool _zel_free_cached_info(zel* abfd) {
  if (abfd->arena != nullptr) {
    zel_hash_table_free(&abfd->section_table);
    objalloc_free(abfd->arena);
    abfd->sections = nullptr;
    abfd->section_last = nullptr;
    abfd->output_symbols = nullptr;
    abfd->private_data = nullptr;
    abfd->user_data = nullptr;
    abfd->arena = nullptr;
  }
  return true;
}

void _zel_delete_zel(zel* abfd) {
  _zel_free_cached_info(abfd);
  free(abfd);
}

namespace {

// A new record whose target is the one named (or the default); nullptr with the error set
// when it cannot be made or the target is unknown.
zel* new_zel_of_target(const char* target) {
  zel* nbfd = _zel_new_zel();
  if (nbfd == nullptr) return nullptr;
  if (zel_find_target(target, nbfd) == nullptr) {
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  return nbfd;
}

}  // namespace

zel* zel_fopen(const char* filename, const char* target, const char* mode, int fd) {
  zel* nbfd = new_zel_of_target(target);
  if (nbfd == nullptr) return nullptr;
  FILE* stream = fd == -1 ? real_fopen(filename, mode) : fdopen(fd, mode);
  if (stream == nullptr) {
    zel_set_error(zel_error_system_call);
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  nbfd->stream = stream;
  nbfd->filename = filename;
  if ((mode[0] == 'r' || mode[0] == 'w' || mode[0] == 'a') && mode[1] == '+')
    nbfd->direction = both_direction;
  else if (mode[0] == 'r')
    nbfd->direction = read_direction;
  else
    nbfd->direction = write_direction;
  if (!zel_cache_init(nbfd)) {
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  nbfd->opened_once = true;
  // A stream made from the caller's descriptor is never closed behind the caller's back.
  nbfd->cacheable = fd == -1;
  return nbfd;
}

zel* zel_openr(const char* filename, const char* target) {
  return zel_fopen(filename, target, "r", -1);
}

zel* zel_fdopenr(const char* filename, const char* target, int fd) {
  int fdflags = fcntl(fd, F_GETFL, 0);
  if (fdflags == -1) {
    zel_set_error(zel_error_system_call);
    return nullptr;
  }
  const char* mode;
  switch (fdflags & O_ACCMODE) {
    case O_RDONLY:
      mode = "r";
      break;
    case O_WRONLY:
    case O_RDWR:
      mode = "r+";
      break;
    default:
      zel_abort();
  }
  return zel_fopen(filename, target, mode, fd);
}

zel* zel_openstreamr(const char* filename, const char* target, FILE* stream) {
  zel* nbfd = new_zel_of_target(target);
  if (nbfd == nullptr) return nullptr;
  nbfd->stream = stream;
  nbfd->filename = filename;
  nbfd->direction = read_direction;
  if (!zel_cache_init(nbfd)) {
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  return nbfd;
}

zel* zel_openr_iovec(const char* filename, const char* target,
                     void* (*open_func)(zel*, void*), void* open_closure,
                     file_ptr (*pread_func)(zel*, void*, void*, file_ptr, file_ptr),
                     int (*close_func)(zel*, void*),
                     int (*stat_func)(zel*, void*, struct stat*)) {
  zel* nbfd = new_zel_of_target(target);
  if (nbfd == nullptr) return nullptr;
  nbfd->filename = filename;
  nbfd->direction = read_direction;
  void* stream = open_func(nbfd, open_closure);
  if (stream == nullptr) {
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  auto* vec = static_cast<callback_stream*>(zel_zalloc(nbfd, sizeof(callback_stream)));
  if (vec == nullptr) {
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  vec->stream = stream;
  vec->pread = pread_func;
  vec->close = close_func;
  vec->stat = stat_func;
  nbfd->io_ops = &opncls_iovec;
  nbfd->stream = vec;
  return nbfd;
}

zel* zel_openw(const char* filename, const char* target) {
  zel* nbfd = new_zel_of_target(target);
  if (nbfd == nullptr) return nullptr;
  nbfd->filename = filename;
  nbfd->direction = write_direction;
  if (zel_open_file(nbfd) == nullptr) {
    zel_set_error(zel_error_system_call);
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  return nbfd;
}

zel* zel_create(const char* filename, zel* templ) {
  zel* nbfd = _zel_new_zel();
  if (nbfd == nullptr) return nullptr;
  nbfd->filename = filename;
  if (templ == nullptr) {
    // There is no vector to run the object set-format operation.
    zel_set_error(zel_error_invalid_operation);
    _zel_delete_zel(nbfd);
    return nullptr;
  }
  nbfd->target = templ->target;
  nbfd->direction = no_direction;
  zel_set_format(nbfd, zel_object);
  return nbfd;
}

bool zel_make_writable(zel* abfd) {
  if (abfd->direction != no_direction) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  auto* bim = static_cast<zel_in_memory*>(zel_malloc(sizeof(zel_in_memory)));
  if (bim == nullptr) return false;
  bim->size = 0;
  bim->buffer = nullptr;
  abfd->stream = bim;
  abfd->flags |= ZEL_IN_MEMORY;
  abfd->direction = write_direction;
  abfd->position = 0;
  return true;
}

bool zel_make_readable(zel* abfd) {
  if (abfd->direction != write_direction || !(abfd->flags & ZEL_IN_MEMORY)) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (!abfd->target->_zel_write_contents[abfd->format](abfd)) return false;
  if (!abfd->target->_close_and_cleanup(abfd)) return false;
  abfd->arch_info = &zel_default_arch_struct;
  abfd->position = 0;
  abfd->format = zel_unknown;
  abfd->containing_archive = nullptr;
  abfd->origin = 0;
  abfd->opened_once = false;
  abfd->output_has_begun = false;
  abfd->section_count = 0;
  abfd->user_data = nullptr;
  abfd->cacheable = false;
  abfd->flags = ZEL_IN_MEMORY;
  abfd->mtime_set = false;
  abfd->target_defaulted = true;
  abfd->direction = read_direction;
  abfd->sections = nullptr;
  abfd->symbol_count = 0;
  abfd->output_symbols = nullptr;
  abfd->private_data = nullptr;
  zel_section_list_clear(abfd);
  zel_check_format(abfd, zel_object);
  return true;
}

namespace {

// A file this library created by name for writing, whose contents are all its own.
bool is_own_output(const zel* abfd) {
  return abfd->direction == write_direction && !(abfd->flags & ZEL_IN_MEMORY) &&
         abfd->io_ops == &cache_iovec && abfd->cacheable && abfd->filename != nullptr;
}

// An output that could not be completed is not left behind half written.
void remove_failed_output(zel* abfd) {
  zel_error_type err = zel_get_error();
  int saved_errno = errno;
  zel_cache_close(abfd);
  unlink_if_ordinary(abfd->filename);
  zel_set_error(err);
  errno = saved_errno;
}

// The end of a close: a finished executable gets its execute permission, and the record
// goes. Returns `ret`.
bool finish_close(zel* abfd, bool ret) {
  if (ret && abfd->direction == write_direction && (abfd->flags & EXEC_P))
    add_execute_permission(abfd->filename);
  _zel_delete_zel(abfd);
  return ret;
}

}  // namespace

bool zel_close_all_done(zel* abfd) {
  // What the format holds outside the arena (an output's section-name table, line
  // readers) goes with the record, written or not.
  _zel_archive_close_and_cleanup(abfd);
  abfd->target->_close_and_cleanup(abfd);
  if (abfd->output_failed && is_own_output(abfd)) {
    remove_failed_output(abfd);
    _zel_delete_zel(abfd);
    return false;
  }
  bool ret = zel_cache_close(abfd);
  return finish_close(abfd, ret);
}

bool zel_close(zel* abfd) {
  bool own_output = is_own_output(abfd);
  if (abfd->direction == write_direction || abfd->direction == both_direction) {
    // Written data still in the stream's buffer counts: a full disk shows here.
    if (abfd->output_failed || !abfd->target->_zel_write_contents[abfd->format](abfd) ||
        abfd->output_failed || (own_output && abfd->stream != nullptr && zel_flush(abfd) != 0)) {
      if (own_output) remove_failed_output(abfd);
      return false;
    }
  }
  _zel_archive_close_and_cleanup(abfd);
  if (!abfd->target->_close_and_cleanup(abfd)) return false;
  bool ret;
  if (abfd->flags & ZEL_IN_MEMORY)
    ret = true;
  else if (abfd->io_ops == &opncls_iovec)
    ret = abfd->io_ops->bclose(abfd) == 0;
  else
    ret = abfd->io_ops == nullptr || abfd->io_ops->bclose(abfd) != 0;
  if (!ret && own_output) remove_failed_output(abfd);
  return finish_close(abfd, ret);
}

// ---------------------------------------------------------------------------------------
// The per-file arena.

void* zel_alloc(zel* abfd, zel_size_type size) {
  void* ret = objalloc_alloc(abfd->arena, size);
  if (ret == nullptr) zel_set_error(zel_error_memory_exhausted);
  return ret;
}

void* zel_alloc2(zel* abfd, zel_size_type count, zel_size_type size) {
  if ((count >= 0x10000 || size >= 0x10000) && size != 0 && count > 0xffffffffu / size) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  return zel_alloc(abfd, count * size);
}

void* zel_zalloc(zel* abfd, zel_size_type size) {
  void* ret = zel_alloc(abfd, size);
  if (ret != nullptr) memset(ret, 0, size);
  return ret;
}

void* zel_zalloc2(zel* abfd, zel_size_type count, zel_size_type size) {
  void* ret = zel_alloc2(abfd, count, size);
  if (ret != nullptr) memset(ret, 0, static_cast<size_t>(count) * size);
  return ret;
}

void zel_release(zel* abfd, void* block) { objalloc_free_block(abfd->arena, block); }
