// File routines of the utilities: archive-member names, member listing lines, mode
// letters, the regular-file size check, address options and temporary names beside a
// file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vennik/common/common.h"

namespace {

// Builds names, listing lines and sizes for files and archive members, and makes temporary paths
// beside a given file. Most routines stand alone, but the member-name routine keeps its text in
// the one growing buffer declared here, so a result for a member lasts only until the next such
// call. The listing line gets its letters from the mode routine, and both temporary-file makers
// start from the same template. Bad input ends the program only in the address parser; elsewhere
// it gives a null, a zero or a shorter line.
char* member_name_buffer = nullptr;
size_t member_name_size = 0;

}  // namespace

const char* zel_get_archive_filename(zel* file) {
  if (file->containing_archive == nullptr) return file->filename;
  const char* archive = file->containing_archive->filename;
  // The 3 covers the two parentheses and the final NUL.
  size_t needed = strlen(archive) + strlen(file->filename) + 3;
  if (needed > member_name_size) {
    // Half as much again is allocated so that slightly longer names don't each cause a realloc.
    size_t newsize = needed + needed / 2;
    auto* n = static_cast<char*>(realloc(member_name_buffer, newsize));
    // The old buffer and its size stay valid here, and the caller gets the bare member name
    // instead.
    if (n == nullptr) return file->filename;
    member_name_buffer = n;
    member_name_size = newsize;
  }
  snprintf(member_name_buffer, member_name_size, "%s(%s)", archive, file->filename);
  return member_name_buffer;
}

// Writes exactly ten characters and no terminator; a caller that wants a string must add the NUL
// at buf[10].
void file_mode_letters(unsigned long mode, char* buf) {
  char type = '-';
  switch (mode & S_IFMT) {
    case S_IFDIR: type = 'd'; break;
    case S_IFLNK: type = 'l'; break;
    case S_IFBLK: type = 'b'; break;
    case S_IFCHR: type = 'c'; break;
    case S_IFSOCK: type = 's'; break;
    case S_IFIFO: type = 'p'; break;
    default: break;
  }
  buf[0] = type;
  const char rwx[] = "rwx";
  // The mask moves from owner read to others execute: i = 4 tests 020, group write, and puts 'w'
  // in buf[5].
  for (int i = 0; i < 9; ++i) buf[1 + i] = (mode & (0400u >> i)) ? rwx[i % 3] : '-';
  // The set-id and sticky letters overwrite the execute letter, so capitals show that execute
  // itself is off: 04644 gives 'S', 04755 gives 's'.
  if (mode & S_ISUID) buf[3] = (mode & S_IXUSR) ? 's' : 'S';
  if (mode & S_ISGID) buf[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) buf[9] = (mode & S_IXOTH) ? 't' : 'T';
}

void print_member_listing_line(FILE* stream, zel* file, bool verbose) {
  struct stat buf;
  if (verbose && zel_stat_arch_elt(file, &buf) == 0) {
    char modebuf[11];
    file_mode_letters(buf.st_mode, modebuf);
    modebuf[10] = '\0';
    time_t when = buf.st_mtime;
    const char* ctime_result = ctime(&when);
    if (ctime_result == nullptr) ctime_result = "                        ";
    char timebuf[40];
    // In "Wed Jun 30 21:49:08 1993", offset 4 gives "Jun 30 21:49" and offset 20 gives "1993",
    // dropping weekday and seconds.
    snprintf(timebuf, sizeof timebuf, "%.12s %.4s", ctime_result + 4, ctime_result + 20);
    fprintf(stream, "%s %ld/%ld %6ld %s ", modebuf + 1, static_cast<long>(buf.st_uid),
            static_cast<long>(buf.st_gid), static_cast<long>(buf.st_size), timebuf);
  }
  fprintf(stream, "%s\n", file->filename);
}

// An answer of 0 also fits an empty regular file, which gets no message.
off_t regular_file_size(const char* name) {
  struct stat statbuf;
  if (stat(name, &statbuf) < 0) {
    if (errno == ENOENT)
      warn_message("'%s': No such file", name);
    else
      warn_message("Warning: could not locate '%s'.  reason: %s", name, xstrerror(errno));
    return 0;
  }
  if (!S_ISREG(statbuf.st_mode)) {
    warn_message("Warning: '%s' is not an ordinary file", name);
    return 0;
  }
  return statbuf.st_size;
}

zel_vma parse_address_arg(const char* text, const char* option) {
  if (*text == '\0') return 0;
  const char* end;
  // Base 0 lets the prefix choose the radix; text left over after the number, as the 'k' of "12k",
  // is fatal.
  zel_vma ret = zel_scan_vma(text, &end, 0);
  if (*end != '\0') fatal_message("%s: bad number: %s", option, text);
  return ret;
}

char* temp_template_in_dir(const char* path) {
  static const char kTemplate[] = "stXXXXXX";
  const char* slash = strrchr(path, '/');
  // The slash is counted, so "/a/b/c.o" gives 5 and the result "/a/b/stXXXXXX"; without a slash
  // the template stands alone. The caller frees it.
  size_t dirlen = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
  auto* tmpname = static_cast<char*>(xmalloc(dirlen + sizeof kTemplate));
  memcpy(tmpname, path, dirlen);
  memcpy(tmpname + dirlen, kTemplate, sizeof kTemplate);
  return tmpname;
}

char* make_temp_dir_near(const char* path) {
  char* tmpname = temp_template_in_dir(path);
  if (mkdtemp(tmpname) == nullptr) {
    free(tmpname);
    return nullptr;
  }
  return tmpname;
}

char* make_temp_file_name_near(const char* path) {
  char* tmpname = temp_template_in_dir(path);
  int fd = mkstemp(tmpname);
  if (fd == -1) {
    free(tmpname);
    return nullptr;
  }
  // Only the name is wanted, but the empty file stays on disk and keeps that name taken until the
  // caller reuses or removes it.
  close(fd);
  return tmpname;
}

bool is_safe_member_name(const char* name) {
  if (name[0] == '/') return false;
  for (const char* p = name; *p != '\0';) {
    const char* end = strchr(p, '/');
    size_t len = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    // Only a whole component counts: "a/../b" is refused at its second one, while "..x" has length
    // 3 and passes.
    if (len == 2 && p[0] == '.' && p[1] == '.') return false;
    if (end == nullptr) break;
    p = end + 1;
  }
  return true;
}
