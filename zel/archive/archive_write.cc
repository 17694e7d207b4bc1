// Writing archives: member headers made from the file system, names in headers and the
// long-name table, and the archive file itself (magic, index, table, members). The
// index is built and written by archive_map.cc.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "zel/libzel/archive.h"

namespace {

constexpr zel_size_type kCopyChunk = 8192;

// Fails the whole write for a member that cannot be read, keeping its own error.
bool input_error(zel* member) {
  zel_error_type own = zel_get_error();
  if (own >= zel_error_reading_input) own = zel_error_system_call;
  zel_set_error(zel_error_reading_input, member, own);
  return false;
}

// Copies a member's bytes, in chunks, after its header: the bytes it was read from, when
// its contents were rebuilt in memory from them.
bool copy_member(zel* arch, zel* member, zel_size_type size) {
  char buffer[kCopyChunk];
  for (file_ptr at = 0; size > 0;) {
    zel_size_type amt = size < kCopyChunk ? size : kCopyChunk;
    errno = 0;
    if (zel_bread_original(buffer, amt, at, member) != amt) {
      if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_file_truncated);
      return input_error(member);
    }
    if (!_zel_ar_write(buffer, amt, arch)) return false;
    size -= amt;
    at += amt;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Header fields and names.

void _zel_ar_spacepad(char* p, size_t n, const char* fmt, long val) {
  static char buf[20];
  snprintf(buf, sizeof buf, fmt, val);
  size_t len = strlen(buf);
  if (len < n) {
    memcpy(p, buf, len);
    memset(p + len, ' ', n - len);
  } else {
    memcpy(p, buf, n);
  }
}

const char* normalize(zel* file, const char* pathname) {
  // A traditional archive has no long-name table, and a reader ends a name in the
  // header's field at its first slash: only the last component can be kept there.
  if (file != nullptr && (file->flags & ZEL_ARCHIVE_FULL_PATH) &&
      !(file->flags & ZEL_TRADITIONAL_FORMAT))
    return pathname;
  const char* slash = strrchr(pathname, '/');
  return slash != nullptr ? slash + 1 : pathname;
}

namespace {

// Whether a member's name is written into the long-name table: it is longer than the
// header's name field holds, or it keeps a directory part, whose slash a reader takes for
// the end of a name in the field. Traditional archives have no table.
bool goes_to_name_table(zel* file, const char* name, size_t length) {
  if (file->flags & ZEL_TRADITIONAL_FORMAT) return false;
  return length > file->target->ar_max_namelen || memchr(name, '/', length) != nullptr;
}

// Copies the base name of the path into the name field, cut to the vector's longest
// name; returns the length kept.
size_t copy_cut_name(zel* file, const char* filename, ar_hdr* hdr) {
  size_t maxlen = file->target->ar_max_namelen;
  size_t length = strlen(filename);
  if (length > maxlen) length = maxlen;
  memcpy(hdr->ar_name, filename, length);
  return length;
}

}  // namespace

void zel_bsd_truncate_arname(zel* file, const char* pathname, char* arhdr) {
  auto* hdr = reinterpret_cast<ar_hdr*>(arhdr);
  size_t length = copy_cut_name(file, normalize(file, pathname), hdr);
  if (length < file->target->ar_max_namelen) hdr->ar_name[length] = file->target->archive_pad_char;
}

void zel_dont_truncate_arname(zel* file, const char* pathname, char* arhdr) {
  if (file->flags & ZEL_TRADITIONAL_FORMAT) {
    zel_bsd_truncate_arname(file, pathname, arhdr);
    return;
  }
  auto* hdr = reinterpret_cast<ar_hdr*>(arhdr);
  size_t maxlen = file->target->ar_max_namelen;
  const char* filename = normalize(file, pathname);
  size_t length = strlen(filename);
  if (goes_to_name_table(file, filename, length)) return;
  memcpy(hdr->ar_name, filename, length);
  if (length < maxlen || length < sizeof hdr->ar_name)
    hdr->ar_name[length] = file->target->archive_pad_char;
}

void zel_ixo_truncate_arname(zel* file, const char* pathname, char* arhdr) {
  auto* hdr = reinterpret_cast<ar_hdr*>(arhdr);
  const char* filename = normalize(file, pathname);
  size_t full = strlen(filename);
  size_t length = copy_cut_name(file, filename, hdr);
  // A cut object-file name keeps its ".o" at the end of the field.
  if (length < full && length >= 2 && filename[full - 2] == '.' && filename[full - 1] == 'o') {
    hdr->ar_name[length - 2] = '.';
    hdr->ar_name[length - 1] = 'o';
  }
  if (length < 16) hdr->ar_name[length] = file->target->archive_pad_char;
}

ar_hdr* zel_special_undocumented_glue(zel* file, const char* filename) {
  archive_member_data* md = zel_ar_hdr_from_filesystem(file, filename, nullptr);
  return md != nullptr ? reinterpret_cast<ar_hdr*>(md->raw_header) : nullptr;
}

archive_member_data* zel_ar_hdr_from_filesystem(zel* file, const char* filename, zel* member) {
  struct stat status;
  if (member != nullptr && member->original_bytes != nullptr) {
    // The file's own status, with the size of the bytes it was read from.
    if (stat(filename, &status) != 0) {
      zel_set_error(zel_error_system_call);
      return nullptr;
    }
    status.st_size = member->original_size;
  } else if (member != nullptr && (member->flags & ZEL_IN_MEMORY)) {
    // An in-memory file has no status: invent one.
    memset(&status, 0, sizeof status);
    status.st_mtime = time(nullptr);
    status.st_uid = getuid();
    status.st_gid = getgid();
    status.st_mode = 0644;
    status.st_size = static_cast<zel_in_memory*>(member->stream)->size;
  } else if (member != nullptr && filename != nullptr && member->filename != nullptr &&
             strcmp(filename, member->filename) == 0 &&
             zel_cache_status(member, &status)) {
    // The status of the bytes that will be copied, as they were read.
  } else if (stat(filename, &status) != 0) {
    zel_set_error(zel_error_system_call);
    return nullptr;
  }
  // The header's size field is written from a long.
  if (status.st_size < 0 || status.st_size > 0x7fffffff) {
    zel_set_error(zel_error_file_too_big);
    return nullptr;
  }
  auto* md = static_cast<archive_member_data*>(
      zel_zalloc(file, sizeof(archive_member_data) + sizeof(ar_hdr)));
  if (md == nullptr) return nullptr;
  md->raw_header = reinterpret_cast<char*>(md + 1);
  md->header_pos = -1;
  auto* hdr = reinterpret_cast<ar_hdr*>(md->raw_header);
  memset(hdr, ' ', sizeof *hdr);
  _zel_ar_spacepad(hdr->ar_date, sizeof hdr->ar_date, "%-12ld", static_cast<long>(status.st_mtime));
  _zel_ar_spacepad(hdr->ar_uid, sizeof hdr->ar_uid, "%ld", static_cast<long>(status.st_uid));
  _zel_ar_spacepad(hdr->ar_gid, sizeof hdr->ar_gid, "%ld", static_cast<long>(status.st_gid));
  _zel_ar_spacepad(hdr->ar_mode, sizeof hdr->ar_mode, "%-8lo", static_cast<long>(status.st_mode));
  _zel_ar_spacepad(hdr->ar_size, sizeof hdr->ar_size, "%-10ld", static_cast<long>(status.st_size));
  memcpy(hdr->ar_fmag, ARFMAG, 2);
  md->parsed_size = static_cast<uint32_t>(status.st_size);
  return md;
}

// ---------------------------------------------------------------------------------------
// The long-name table.

bool _zel_construct_extended_name_table(zel* file, bool trailing_slash, char** tabloc,
                                        zel_size_type* tablen) {
  const size_t maxname = file->target->ar_max_namelen;
  const bool traditional = (file->flags & ZEL_TRADITIONAL_FORMAT) != 0;
  uint64_t total = 0;
  *tabloc = nullptr;
  *tablen = 0;

  for (zel* current = file->archive_head; current != nullptr; current = current->archive_next) {
    const char* name = normalize(file, current->filename);
    size_t len = strlen(name);
    if (traditional && len > maxname) len = maxname;
    if (goes_to_name_table(file, name, len)) {
      total += len + 1 + (trailing_slash ? 1 : 0);
      continue;
    }
    auto* hdr = reinterpret_cast<ar_hdr*>(zel_member_data(current)->raw_header);
    char pad = current->target->archive_pad_char;
    bool holds = strncmp(name, hdr->ar_name, len) == 0 &&
                 (len == sizeof hdr->ar_name || hdr->ar_name[len] == pad);
    if (!holds) {
      // Also turns a needless long-name reference back into a short name.
      memset(hdr->ar_name, ' ', sizeof hdr->ar_name);
      memcpy(hdr->ar_name, name, len);
      if (len < maxname || (len == maxname && len < sizeof hdr->ar_name))
        hdr->ar_name[len] = pad;
    }
  }
  if (total == 0) return true;
  if (total > 0xffffffffu) {
    zel_set_error(zel_error_file_too_big);
    return false;
  }

  auto* table = static_cast<char*>(zel_zalloc(file, static_cast<zel_size_type>(total)));
  if (table == nullptr) return false;
  char* strptr = table;
  for (zel* current = file->archive_head; current != nullptr; current = current->archive_next) {
    const char* name = normalize(file, current->filename);
    size_t len = strlen(name);
    if (!goes_to_name_table(file, name, len)) continue;
    memcpy(strptr, name, len);
    long offset = static_cast<long>(strptr - table);
    strptr += len;
    if (trailing_slash) *strptr++ = '/';
    *strptr++ = '\n';
    auto* hdr = reinterpret_cast<ar_hdr*>(zel_member_data(current)->raw_header);
    memset(hdr->ar_name, ' ', sizeof hdr->ar_name);
    hdr->ar_name[0] = current->target->archive_pad_char;
    _zel_ar_spacepad(hdr->ar_name + 1, maxname - 1, "%-ld", offset);
  }
  *tabloc = table;
  *tablen = static_cast<zel_size_type>(total);
  return true;
}

bool _zel_archive_coff_construct_extended_name_table(zel* file, char** tabloc,
                                                     zel_size_type* tablen,
                                                     const char** name) {
  *name = "//";
  return _zel_construct_extended_name_table(file, true, tabloc, tablen);
}

bool _zel_archive_bsd_construct_extended_name_table(zel* file, char** tabloc,
                                                    zel_size_type* tablen,
                                                    const char** name) {
  *name = "ARFILENAMES/";
  return _zel_construct_extended_name_table(file, false, tabloc, tablen);
}

// ---------------------------------------------------------------------------------------
// The archive file.

bool zel_set_archive_head(zel* archive, zel* first) {
  archive->archive_head = first;
  return true;
}

bool _zel_write_archive_contents(zel* arch) {
  bool has_objects = false;
  for (zel* current = arch->archive_head; current != nullptr; current = current->archive_next) {
    if (current->direction == write_direction || current->direction == both_direction) {
      zel_set_error(zel_error_invalid_operation);
      return input_error(current);
    }
    if (current->member_data == nullptr) {
      archive_member_data* md = zel_ar_hdr_from_filesystem(arch, current->filename, current);
      if (md == nullptr) return input_error(current);
      current->member_data = md;
      arch->target->_zel_truncate_arname(arch, current->filename, md->raw_header);
    }
    if (arch->has_armap && !has_objects && zel_check_format(current, zel_object))
      has_objects = true;
  }

  char* etable = nullptr;
  zel_size_type elength = 0;
  const char* ename = nullptr;
  if (!arch->target->_zel_construct_extended_name_table(arch, &etable, &elength, &ename))
    return false;

  if (zel_seek(arch, 0, SEEK_SET) != 0) return false;
  if (!_zel_ar_write(ARMAG, SARMAG, arch)) return false;

  bool wrote_map = false;
  if (arch->has_armap && has_objects) {
    if (!_zel_compute_and_write_armap(arch, elength)) return false;
    wrote_map = true;
  }

  if (elength != 0) {
    ar_hdr hdr;
    memset(&hdr, ' ', sizeof hdr);
    memcpy(hdr.ar_name, ename, strlen(ename));
    _zel_ar_spacepad(hdr.ar_size, sizeof hdr.ar_size, "%-10ld",
                     static_cast<long>((elength + 1) & ~1u));
    memcpy(hdr.ar_fmag, ARFMAG, 2);
    if (!_zel_ar_write(&hdr, sizeof hdr, arch) || !_zel_ar_write(etable, elength, arch))
      return false;
    if ((elength & 1) && !_zel_ar_write("\n", 1, arch)) return false;
  }

  for (zel* current = arch->archive_head; current != nullptr; current = current->archive_next) {
    archive_member_data* md = zel_member_data(current);
    auto* hdr = reinterpret_cast<ar_hdr*>(md->raw_header);
    // The size field always states the bytes that follow; a header copied from a BSD 4.4
    // member counted its name there too.
    _zel_ar_spacepad(hdr->ar_size, sizeof hdr->ar_size, "%-10ld",
                     static_cast<long>(md->parsed_size));
    if (!_zel_ar_write(hdr, sizeof *hdr, arch)) return false;
    if (!copy_member(arch, current, md->parsed_size)) return false;
    if ((md->parsed_size & 1) && !_zel_ar_write("\n", 1, arch)) return false;
  }

  if (wrote_map) {
    for (int tries = 1; tries < 6; ++tries) {
      if (arch->target->_zel_update_armap_timestamp(arch)) break;
      _zel_error_handler(ZEL_TEXT("Warning: writing archive was slow: rewriting timestamp\n"));
    }
  }
  return true;
}
