// Separate debug files: the ".rez_debuglink" section that names a debug file and holds
// the CRC-32 of its contents, and the search for that file beside the original.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/paths.h"
#include "zel/libzel/libzel.h"

namespace {

// Ties an object file to its separate debug file through a section holding a base name, zero
// padding up to a four-byte boundary and a CRC-32. On the writing side the section is created and
// sized first, then filled once the debug file can be read. On the reading side read_debuglink
// checks and unpacks the section, and the search accepts a candidate path only when the CRC of its
// contents equals the stored one. Both sides compute the CRC with the same table-driven routine
// and find its offset with the same rounding, so a change to either must be made on both.
constexpr const char* kLinkSection = ".rez_debuglink";
constexpr size_t kBlock = 8192;

// Builds the table on first use. Each entry is what eight single-bit steps make of one byte value,
// with bits taken from the low end. For n = 128, seven shifts bring c to 1 and the eighth step
// yields 0xedb88320, so table[128] holds that constant.
const uint32_t* crc_table() {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  return table;
}

// The CRC of a whole file, read in blocks; false when it cannot be read.
bool file_crc(const char* name, uint32_t* crc) {
  FILE* f = real_fopen(name, "r");
  if (f == nullptr) return false;
  uint8_t buffer[kBlock];
  uint32_t c = 0;
  size_t count;
  // The running CRC is passed back in for each block, so the result does not depend on how the
  // reads split the file.
  while ((count = fread(buffer, 1, sizeof buffer, f)) > 0)
    c = zel_calc_rez_debuglink_crc32(c, buffer, static_cast<zel_size_type>(count));
  // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
  // CRC from a partial one.
  bool ok = !ferror(f);
  fclose(f);
  *crc = c;
  return ok;
}

// The link's name and CRC. A name is used only when it is a plain base name whose
// terminating null and CRC lie inside the section; anything else means no link.
bool read_debuglink(zel* file, std::string* name, uint32_t* crc) {
  zel_section* sect = zel_get_section_by_name(file, kLinkSection);
  if (sect == nullptr) return false;
  uint8_t* contents;
  if (!zel_malloc_and_get_section(file, sect, &contents)) {
    free(contents);
    return false;
  }
  zel_size_type size = zel_section_disk_size(sect);
  // The search for the null stops at the section size, so an unterminated name gives no link
  // instead of a read past the buffer.
  const void* nul = contents != nullptr ? memchr(contents, 0, size) : nullptr;
  if (nul == nullptr) {
    free(contents);
    return false;
  }
  size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - contents);
  // Rounds the name plus its null up to a multiple of four. A 9-byte name ends with its null at
  // offset 9, and (9 + 4) & ~3 puts the CRC at 12; a 12-byte name puts it at 16.
  size_t crc_offset = (len + 4) & ~static_cast<size_t>(3);
  const char* text = reinterpret_cast<const char*>(contents);
  if (crc_offset + 4 > size || memchr(text, '/', len) != nullptr) {
    free(contents);
    return false;
  }
  // The name is copied because the section buffer is freed just below.
  name->assign(text, len);
  *crc = file->target->zel_getx32(contents + crc_offset);
  free(contents);
  return true;
}

// Joins two parts of a path with one '/' where neither supplies it.
void append_path(std::string& path, const char* part) {
  if (!path.empty() && path.back() != '/' && *part != '/' && *part != '\0') path += '/';
  path += part;
}

}  // namespace

// Inverts the value on entry and again on return. The two inversions cancel between chained calls,
// so passing 0 starts a new CRC and passing an earlier result continues it.
uint32_t zel_calc_rez_debuglink_crc32(uint32_t crc, const uint8_t* buf, zel_size_type len) {
  const uint32_t* table = crc_table();
  crc = ~crc;
  for (zel_size_type i = 0; i < len; ++i) crc = table[(crc ^ buf[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// Returns a newly allocated copy of the name that the caller owns, or null when there is no usable
// link or memory runs out.
char* zel_get_rez_debuglink_info(zel* file, uint32_t* crc) {
  std::string name;
  if (file == nullptr || !read_debuglink(file, &name, crc)) return nullptr;
  auto* result = static_cast<char*>(zel_malloc(static_cast<zel_size_type>(name.size() + 1)));
  if (result != nullptr) memcpy(result, name.c_str(), name.size() + 1);
  return result;
}

bool zel_rez_debuglink_file_crc(const char* filename, uint32_t* crc) { return file_crc(filename, crc); }

char* zel_follow_rez_debuglink(zel* file, const char* dir) {
  if (file == nullptr) {
    zel_assert(__FILE__, __LINE__);
    return nullptr;
  }
  if (dir == nullptr) dir = ".";
  if (file->filename == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  std::string basename;
  uint32_t crc;
  if (!read_debuglink(file, &basename, &crc)) return nullptr;
  // A section whose first byte is null passes read_debuglink with an empty name, which would make
  // the candidates below name directories.
  if (basename.empty()) {
    zel_set_error(zel_error_missing_debug_section);
    return nullptr;
  }
  const char* slash = strrchr(file->filename, '/');
  // Keeps the trailing slash, so names can be appended directly; a filename without a slash gives
  // an empty directory.
  std::string file_dir =
      slash != nullptr ? std::string(file->filename, static_cast<size_t>(slash - file->filename) + 1)
                       : std::string();

  // For /usr/bin/prog, link prog.debug and dir /usr/lib/debug, the candidates are
  // /usr/bin/prog.debug, /usr/bin/.debug/prog.debug and /usr/lib/debug/usr/bin/prog.debug, tried
  // in that order.
  std::string candidates[3];
  candidates[0] = file_dir + basename;
  candidates[1] = file_dir + ".debug/" + basename;
  // The global directory, then the file's own directory below it.
  candidates[2] = dir;
  append_path(candidates[2], file_dir.c_str());
  append_path(candidates[2], basename.c_str());

  for (const std::string& path : candidates) {
    uint32_t file_crc_value;
    // A candidate that cannot be read or has another CRC is passed over, so a stale debug file
    // does not hide a matching one later in the list.
    if (file_crc(path.c_str(), &file_crc_value) && file_crc_value == crc) {
      auto* result = static_cast<char*>(zel_malloc(static_cast<zel_size_type>(path.size() + 1)));
      if (result == nullptr) return nullptr;
      memcpy(result, path.c_str(), path.size() + 1);
      return result;
    }
  }
  return nullptr;
}

// Only makes and sizes the section; zel_fill_in_rez_debuglink_section writes the bytes. Both must
// get a file name with the same base-name length, since each works out the size from it.
zel_section* zel_create_rez_debuglink_section(zel* file, const char* filename) {
  if (file == nullptr || filename == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  if (zel_get_section_by_name(file, kLinkSection) != nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  zel_section* sect = zel_make_section_with_flags(
      file, kLinkSection, SEC_HAS_CONTENTS | SEC_READONLY | SEC_DEBUGGING);
  if (sect == nullptr) return nullptr;
  size_t len = strlen(lbasename(filename));
  // The padded name plus four bytes of CRC: a 9-byte base name gives 12 + 4 = 16.
  zel_size_type size = static_cast<zel_size_type>(((len + 4) & ~static_cast<size_t>(3)) + 4);
  if (!zel_set_section_size(file, sect, size)) return nullptr;
  return sect;
}

bool zel_fill_in_rez_debuglink_section(zel* file, zel_section* sect, const char* filename) {
  if (file == nullptr || sect == nullptr || filename == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  uint32_t crc;
  FILE* handle = real_fopen(filename, "r");
  if (handle == nullptr) {
    zel_set_error(zel_error_system_call);
    return false;
  }
  fclose(handle);
  if (!file_crc(filename, &crc)) {
    zel_set_error(zel_error_system_call);
    return false;
  }
  const char* base = lbasename(filename);
  size_t len = strlen(base);
  size_t crc_offset = (len + 4) & ~static_cast<size_t>(3);
  size_t size = crc_offset + 4;
  // Zeroed memory supplies the name's null and the padding, so only the len bytes of the name are
  // copied.
  auto* contents = static_cast<uint8_t*>(zel_zmalloc(static_cast<zel_size_type>(size)));
  if (contents == nullptr) return false;
  memcpy(contents, base, len);
  // Stored with the target's own 32-bit writer, the counterpart of the zel_getx32 call in
  // read_debuglink.
  file->target->zel_putx32(crc, contents + crc_offset);
  bool ok = zel_set_section_contents(file, sect, contents, 0, static_cast<zel_size_type>(size));
  free(contents);
  return ok;
}
