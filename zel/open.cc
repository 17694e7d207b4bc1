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
  auto* file = static_cast<zel*>(zel_zmalloc(sizeof(zel)));
  if (file == nullptr) return nullptr;
  file->id = file_id_counter++;
  // The arena comes with the first allocation (zel_alloc), the section table's buckets
  // and arena with the first section (section.cc): a file opened and not yet read holds
  // no memory but its record.
  file->direction = no_direction;
  file->arch_info = &zel_default_arch_struct;
  file->section_table.newfunc = zel_section_hash_newfunc;
  file->section_table.entsize = sizeof(zel_hash_entry) + sizeof(zel_section);
  file->section_table.size = kSectionTableSize;
  return file;
}

zel* _zel_new_zel_contained_in(zel* outer) {
  zel* file = _zel_new_zel();
  if (file == nullptr) return nullptr;
  file->target = outer->target;
  file->io_ops = outer->io_ops;
  file->target_defaulted = outer->target_defaulted;
  file->containing_archive = outer;
  file->direction = read_direction;
  return file;
}

bool _zel_free_cached_info(zel* file) {
  // The table's bucket count says it was not freed yet, made or not.
  if (file->arena != nullptr || file->section_table.size != 0) {
    zel_hash_table_free(&file->section_table);
    file->section_table.buckets = nullptr;
    file->section_table.size = 0;
    if (file->arena != nullptr) objalloc_free(file->arena);
    file->sections = nullptr;
    file->section_last = nullptr;
    file->output_symbols = nullptr;
    file->private_data = nullptr;
    file->user_data = nullptr;
    file->arena = nullptr;
  }
  return true;
}

void _zel_delete_zel(zel* file) {
  _zel_free_cached_info(file);
  free(file->original_bytes);
  free(file);
}

namespace {

// A new record whose target is the one named (or the default); nullptr with the error set
// when it cannot be made or the target is unknown.
zel* new_zel_of_target(const char* target) {
  zel* file = _zel_new_zel();
  if (file == nullptr) return nullptr;
  if (zel_find_target(target, file) == nullptr) {
    _zel_delete_zel(file);
    return nullptr;
  }
  return file;
}

}  // namespace

zel* zel_fopen(const char* filename, const char* target, const char* mode, int fd) {
  zel* file = new_zel_of_target(target);
  if (file == nullptr) return nullptr;
  FILE* stream = fd == -1 ? real_fopen(filename, mode) : fdopen(fd, mode);
  if (stream == nullptr) {
    zel_set_error(zel_error_system_call);
    _zel_delete_zel(file);
    return nullptr;
  }
  file->stream = stream;
  file->filename = filename;
  if ((mode[0] == 'r' || mode[0] == 'w' || mode[0] == 'a') && mode[1] == '+')
    file->direction = both_direction;
  else if (mode[0] == 'r')
    file->direction = read_direction;
  else
    file->direction = write_direction;
  if (!zel_cache_init(file)) {
    _zel_delete_zel(file);
    return nullptr;
  }
  file->opened_once = true;
  // A stream made from the caller's descriptor is never closed behind the caller's back.
  file->cacheable = fd == -1;
  return file;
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
  zel* file = new_zel_of_target(target);
  if (file == nullptr) return nullptr;
  file->stream = stream;
  file->filename = filename;
  file->direction = read_direction;
  if (!zel_cache_init(file)) {
    _zel_delete_zel(file);
    return nullptr;
  }
  return file;
}

zel* zel_openr_iovec(const char* filename, const char* target,
                     void* (*open_func)(zel*, void*), void* open_closure,
                     file_ptr (*pread_func)(zel*, void*, void*, file_ptr, file_ptr),
                     int (*close_func)(zel*, void*),
                     int (*stat_func)(zel*, void*, struct stat*)) {
  zel* file = new_zel_of_target(target);
  if (file == nullptr) return nullptr;
  file->filename = filename;
  file->direction = read_direction;
  void* stream = open_func(file, open_closure);
  if (stream == nullptr) {
    _zel_delete_zel(file);
    return nullptr;
  }
  auto* vec = static_cast<callback_stream*>(zel_zalloc(file, sizeof(callback_stream)));
  if (vec == nullptr) {
    _zel_delete_zel(file);
    return nullptr;
  }
  vec->stream = stream;
  vec->pread = pread_func;
  vec->close = close_func;
  vec->stat = stat_func;
  file->io_ops = &opncls_iovec;
  file->stream = vec;
  return file;
}

zel* zel_openw(const char* filename, const char* target) {
  zel* file = new_zel_of_target(target);
  if (file == nullptr) return nullptr;
  file->filename = filename;
  file->direction = write_direction;
  if (zel_open_file(file) == nullptr) {
    zel_set_error(zel_error_system_call);
    _zel_delete_zel(file);
    return nullptr;
  }
  return file;
}

zel* zel_create(const char* filename, zel* templ) {
  zel* file = _zel_new_zel();
  if (file == nullptr) return nullptr;
  file->filename = filename;
  if (templ == nullptr) {
    // There is no vector to run the object set-format operation.
    zel_set_error(zel_error_invalid_operation);
    _zel_delete_zel(file);
    return nullptr;
  }
  file->target = templ->target;
  file->direction = no_direction;
  zel_set_format(file, zel_object);
  return file;
}

bool zel_make_writable(zel* file) {
  if (file->direction != no_direction) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  auto* bim = static_cast<zel_in_memory*>(zel_malloc(sizeof(zel_in_memory)));
  if (bim == nullptr) return false;
  bim->size = 0;
  bim->buffer = nullptr;
  file->stream = bim;
  file->flags |= ZEL_IN_MEMORY;
  file->direction = write_direction;
  file->position = 0;
  return true;
}

bool zel_make_readable(zel* file) {
  if (file->direction != write_direction || !(file->flags & ZEL_IN_MEMORY)) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (!file->target->_zel_write_contents[file->format](file)) return false;
  if (!file->target->_close_and_cleanup(file)) return false;
  file->arch_info = &zel_default_arch_struct;
  file->position = 0;
  file->format = zel_unknown;
  file->containing_archive = nullptr;
  file->origin = 0;
  file->opened_once = false;
  file->output_has_begun = false;
  file->section_count = 0;
  file->user_data = nullptr;
  file->cacheable = false;
  file->flags = ZEL_IN_MEMORY;
  file->mtime_set = false;
  file->target_defaulted = true;
  file->direction = read_direction;
  file->sections = nullptr;
  file->symbol_count = 0;
  file->output_symbols = nullptr;
  file->private_data = nullptr;
  zel_section_list_clear(file);
  zel_check_format(file, zel_object);
  return true;
}

namespace {

// A file this library created by name for writing, whose contents are all its own.
bool is_own_output(const zel* file) {
  return file->direction == write_direction && !(file->flags & ZEL_IN_MEMORY) &&
         file->io_ops == &cache_iovec && file->cacheable && file->filename != nullptr;
}

// An output that could not be completed is not left behind half written.
void remove_failed_output(zel* file) {
  zel_error_type err = zel_get_error();
  int saved_errno = errno;
  zel_cache_close(file);
  unlink_if_ordinary(file->filename);
  zel_set_error(err);
  errno = saved_errno;
}

// The end of a close: a finished executable gets its execute permission, and the record
// goes. Returns `ret`.
bool finish_close(zel* file, bool ret) {
  if (ret && file->direction == write_direction && (file->flags & EXEC_P))
    add_execute_permission(file->filename);
  _zel_delete_zel(file);
  return ret;
}

}  // namespace

bool zel_close_all_done(zel* file) {
  // What the format holds outside the arena (an output's section-name table, line
  // readers) goes with the record, written or not.
  _zel_archive_close_and_cleanup(file);
  file->target->_close_and_cleanup(file);
  if (file->output_failed && is_own_output(file)) {
    remove_failed_output(file);
    _zel_delete_zel(file);
    return false;
  }
  bool ret = zel_cache_close(file);
  return finish_close(file, ret);
}

bool zel_close(zel* file) {
  bool own_output = is_own_output(file);
  if (file->direction == write_direction || file->direction == both_direction) {
    // Written data still in the stream's buffer counts: a full disk shows here.
    if (file->output_failed || !file->target->_zel_write_contents[file->format](file) ||
        file->output_failed || (own_output && file->stream != nullptr && zel_flush(file) != 0)) {
      if (own_output) remove_failed_output(file);
      return false;
    }
  }
  _zel_archive_close_and_cleanup(file);
  if (!file->target->_close_and_cleanup(file)) return false;
  bool ret;
  if (file->flags & ZEL_IN_MEMORY)
    ret = true;
  else if (file->io_ops == &opncls_iovec)
    ret = file->io_ops->bclose(file) == 0;
  else
    ret = file->io_ops == nullptr || file->io_ops->bclose(file) != 0;
  if (!ret && own_output) remove_failed_output(file);
  return finish_close(file, ret);
}

// ---------------------------------------------------------------------------------------
// The per-file arena.

void* zel_alloc(zel* file, zel_size_type size) {
  // A file's arena is made when it is first needed: files opened in a row and read later
  // (an archiver's members) hold none meanwhile, and each then takes the blocks that the
  // one read before it gave back, instead of memory never touched yet.
  if (file->arena == nullptr) file->arena = objalloc_create();
  void* ret = file->arena != nullptr ? objalloc_alloc(file->arena, size) : nullptr;
  if (ret == nullptr) zel_set_error(zel_error_memory_exhausted);
  return ret;
}

void* zel_alloc2(zel* file, zel_size_type count, zel_size_type size) {
  if ((count >= 0x10000 || size >= 0x10000) && size != 0 && count > 0xffffffffu / size) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  return zel_alloc(file, count * size);
}

void* zel_zalloc(zel* file, zel_size_type size) {
  void* ret = zel_alloc(file, size);
  if (ret != nullptr) memset(ret, 0, size);
  return ret;
}

void* zel_zalloc2(zel* file, zel_size_type count, zel_size_type size) {
  void* ret = zel_alloc2(file, count, size);
  if (ret != nullptr) memset(ret, 0, static_cast<size_t>(count) * size);
  return ret;
}

void zel_release(zel* file, void* block) { objalloc_free_block(file->arena, block); }
