// Archives: the records that describe an archive read or written through the library
// (its symbol index, long-name table and member headers) and the public archive
// operations. The on-disk form: the magic "!<arch>\n", then members, each behind a
// 60-byte text header; an index and a long-name table, when present, are the first
// members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zel/zel.h"

struct htab;

// The text header of a member, as it lies in the file.
struct ar_hdr {
  char ar_name[16];
  char ar_date[12];
  char ar_uid[6];
  char ar_gid[6];
  char ar_mode[8];
  char ar_size[10];
  char ar_fmag[2];
};
static_assert(sizeof(ar_hdr) == 60);

constexpr const char ARMAG[] = "!<arch>\n";
constexpr const char ARMAGB[] = "!<bout>\n";
constexpr size_t SARMAG = 8;
constexpr const char ARFMAG[] = "`\n";

// One entry of an archive's symbol index: the symbol and the header position of the
// member that defines it.
struct armap_entry {
  const char* name;
  file_ptr file_offset;
};
static_assert(std::is_trivially_destructible_v<armap_entry>);

// The private data of a file whose format is archive (in its arena).
struct archive_data {
  file_ptr first_member_pos;
  htab* member_cache;
  void* member_list;
  armap_entry* map_entries;
  uint32_t map_count;
  char* extended_names;
  uint32_t extended_names_size;
  int32_t map_timestamp;
  file_ptr map_timestamp_pos;
  void* backend;
};
static_assert(std::is_trivially_destructible_v<archive_data>);

// The parsed header of one member; `member_data` of the member's record. The I/O layer
// reads the member's size as the record's second word.
struct archive_member_data {
  char* raw_header;
  uint32_t parsed_size;
  char* member_name;
  // Where the member's header lies in the outermost file (its member-cache key); -1 for
  // a header made from the file system.
  file_ptr header_pos;
};
static_assert(offsetof(archive_member_data, parsed_size) == sizeof(void*));
static_assert(std::is_trivially_destructible_v<archive_member_data>);

inline archive_data* zel_ardata(const zel* file) {
  return static_cast<archive_data*>(file->private_data);
}
inline archive_member_data* zel_member_data(const zel* file) {
  return static_cast<archive_member_data*>(file->member_data);
}

// The next index entry after `previous` (-1 to start): its position in the index, with
// the entry in *entry; -1 past the end, or without an index (zel_error_invalid_operation).
long zel_get_next_mapent(zel* archive, long previous, armap_entry** entry);
// The member whose header lies at `index`'s entry of the index.
zel* _zel_get_elt_at_index(zel* archive, unsigned long index);
// Sets the first member of the chain written when an archive open for writing closes.
bool zel_set_archive_head(zel* archive, zel* first);

// Rewriting an archive in place without risk to the old file: the new one is written to
// a temporary file beside it and renamed over it only when the write has succeeded.
// Opens that temporary file for writing under `target` (null: the default vector); its
// name, from malloc, is returned in *temp_name.
zel* zel_open_replacement(const char* path, const char* target, char** temp_name);
// Closes `output` (writing its contents) and renames its temporary file to `path`, with
// the old file's permissions. On any failure the temporary file is removed and `path` is
// left as it was. Frees temp_name.
bool zel_commit_replacement(zel* output, const char* path, char* temp_name);
