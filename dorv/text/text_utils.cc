// Escapes, name comparison, paths, the debug-link checksum, alignment and vector growth.
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/text/charset.h"
#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Helpers for reading, escapes, names, paths, alignment and growable vectors, with no state of
// their own. The two name comparisons share one walk over the common part of both texts and then
// judge what is left. xfullpath asks the file system, while lexical_file_name and same_file_name
// work on the text alone. Paths returned as char* are allocated and belong to the caller. myread
// repeats read until len bytes have come, and returns fewer only at the end of input or a negative
// value on failure.
int myread(int desc, char* addr, int len) {
  int orglen = len;
  while (len > 0) {
    int val = read(desc, addr, len);
    if (val < 0) return val;
    if (val == 0) return orglen - len;
    len -= val;
    addr += val;
  }
  return orglen;
}

void error_no_arg(const char* why) { error(_("Argument required (%s)."), why); }

// On entry *string_ptr is just past the backslash, and on return just past the sequence. The
// result is a code in the target set, or -2 for an escaped newline, which stands for no character.
int parse_escape(const char** string_ptr) {
  int target_char;
  int c = static_cast<unsigned char>(*(*string_ptr)++);
  if (c_parse_backslash(c, &target_char)) return target_char;
  switch (c) {
    case '\n':
      return -2;
    case 0:
      (*string_ptr)--;
      // The position was moved back onto the terminator, so a caller that goes on scanning still
      // finds the end.
      return 0;
    case '^': {
      // Remember the start of the sequence for the error text ("^c" after the backslash).
      const char* sequence_start_pos = *string_ptr - 1;
      c = static_cast<unsigned char>(*(*string_ptr)++);
      // "^" at the end of the text has no character to make a control character of; the
      // position stays on the terminator.
      if (c == 0) {
        (*string_ptr)--;
        error(_("There is no control character `\\^' in the `%s' character set."), target_charset());
      }
      if (c == '?') {
        if (!host_char_to_target(127, &target_char))
          error(_("There is no character corresponding to `Delete' in the target character set `%s'."),
                host_charset());
        return target_char;
      }
      // What follows "^" may itself be an escape, read by a nested call. A negative result, -2
      // from an escaped newline or -1 for a character the target set lacks, ends in the error
      // below.
      if (c == '\\')
        target_char = parse_escape(string_ptr);
      else if (!host_char_to_target(c, &target_char))
        target_char = -1;
      if (target_char < 0 || !target_char_to_control_char(target_char, &target_char)) {
        int len = *string_ptr - sequence_start_pos;
        error(_("There is no control character `\\%.*s' in the `%s' character set."), len,
              sequence_start_pos, target_charset());
      }
      return target_char;
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      int i = c - '0';
      int count = 0;
      // One digit is already taken, so at most two more are read: "101" goes 1, 8, 65.
      while (++count < 3) {
        c = **string_ptr;
        if (c >= '0' && c <= '7') {
          (*string_ptr)++;
          i *= 8;
          i += c - '0';
        } else {
          break;
        }
      }
      return i;
    }
    default:
      if (!host_char_to_target(c, &target_char))
        error(_("The escape sequence `%c' is equivalent to plain `%c', which has no equivalent\nin the `%s' character set."),
              c, c, target_charset());
      return target_char;
  }
}

const char* skip_abi_tags(const char* string) {
  // Loops because several tags may follow one another; one that is never closed stays in the text.
  while (*string == '[' && strncmp(string, "[abi:", 5) == 0) {
    const char* end = strchr(string + 5, ']');
    if (end == nullptr) break;
    string = end + 1;
  }
  return string;
}

namespace {

const char* skip_space_and_tags(const char* string) {
  while (isspace(static_cast<unsigned char>(*string))) string++;
  return skip_abi_tags(string);
}

// A printable character other than space and the '[' that opens an ABI tag: one that
// the comparison below neither skips nor looks past, in any locale.
inline bool plain_name_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > ' ' && u < 0x7f && u != '[';
}

// Moves both texts past their common part, white space and ABI tags ignored, to the first
// place where they differ or one of them ends.
void skip_common_ignoring_space(const char*& string1, const char*& string2) {
  while (*string1 != '\0' && *string2 != '\0') {
    // The usual case, two plain characters, needs no skipping.
    if (plain_name_char(*string1) && plain_name_char(*string2)) {
      if (*string1 != *string2) break;
      string1++;
      string2++;
      continue;
    }
    string1 = skip_space_and_tags(string1);
    string2 = skip_space_and_tags(string2);
    // Skipping may have brought one text to its end, so the characters are compared again before
    // either pointer moves, and neither steps past its terminator.
    if (*string1 != *string2) break;
    if (*string1 != '\0') {
      string1++;
      string2++;
    }
  }
  // One text may have ended while the other stands at a tag. For "foo[abi:cxx11](int)" against
  // "foo" this leaves "(int)", which strcmp_iw accepts. Space is not skipped here.
  string1 = skip_abi_tags(string1);
  string2 = skip_abi_tags(string2);
}

}  // namespace

// Gives 0 for a match and 1 for anything else, so it can't be used for sorting. string1 is the
// full name and string2 the pattern.
int strcmp_iw(const char* string1, const char* string2) {
  skip_common_ignoring_space(string1, string2);
  // Equal when the pattern is used up and the name ends there or goes on with its
  // argument list.
  return !(*string2 == '\0' && (*string1 == '\0' || *string1 == '('));
}

// Sorts the end of the text first, then '(', then other characters, so "foo", "foo(int)" and
// "foox" come in that order and the names that match one pattern stay together.
int strcmp_iw_ordered(const char* string1, const char* string2) {
  skip_common_ignoring_space(string1, string2);
  switch (*string1) {
    case '\0':
      return *string2 == '\0' ? 0 : -1;
    case '(':
      return *string2 == '\0' ? 1 : -1;
    default:
      if (*string2 == '\0' || *string2 == '(') return 1;
      // Taken as signed, bytes from 0x80 up sort before ASCII.
      return static_cast<signed char>(*string1) - static_cast<signed char>(*string2);
  }
}

int streq(const char* lhs, const char* rhs) { return strcmp(lhs, rhs) == 0; }

// True when the first text is a prefix of the second, the empty text included; a null on either
// side gives 0.
int subset_compare(const char* string_to_compare, const char* template_string) {
  if (template_string == nullptr || string_to_compare == nullptr) return 0;
  if (strlen(string_to_compare) > strlen(template_string)) return 0;
  return strncmp(template_string, string_to_compare, strlen(string_to_compare)) == 0;
}

char* dorv_realpath(const char* filename) {
  char* rp = realpath(filename, nullptr);
  // A path that can't be resolved comes back as a copy of itself, never as null.
  if (rp == nullptr) return xstrdup(filename);
  // Copied so that callers can free both kinds of result with xfree, while realpath's own block
  // goes back to free.
  char* result = xstrdup(rp);
  free(rp);
  return result;
}

namespace {
const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}
}  // namespace

// Resolves only the directory, so a symbolic link in the last component keeps its name.
char* xfullpath(const char* filename) {
  const char* base = base_name(filename);
  if (base == filename) return xstrdup(filename);
  char* dir = savestring(filename, base - filename);
  // "/" alone stays "/"; otherwise the separator before the base name is dropped first.
  if (base - filename > 1) dir[base - filename - 1] = '\0';
  char* real_dir = dorv_realpath(dir);
  size_t n = strlen(real_dir);
  // A root directory already ends in a slash, and a second one would give "//x".
  const char* sep = (n > 0 && real_dir[n - 1] == '/') ? "" : "/";
  char* result = xstrprintf("%s%s%s", real_dir, sep, base);
  xfree(dir);
  xfree(real_dir);
  return result;
}

char* ldirname(const char* filename) {
  const char* base = base_name(filename);
  while (base > filename && base[-1] == '/') --base;
  // The loop above has backed over every slash before the base name: "a//b" leaves "a", while "/x"
  // reaches the start and has no directory to give.
  if (base == filename) return nullptr;
  return savestring(filename, base - filename);
}

std::string lexical_file_name(const char* filename, const char* dirname) {
  std::string path = path_in_directory(filename, dirname != nullptr && dirname[0] != '\0' ? dirname : nullptr);
  const bool absolute = path[0] == '/';
  std::vector<std::string> parts;
  size_t leading_up = 0;  // the ".." components that lead a relative result
  // When no slash is left, start ends up one past the length and the loop stops; a trailing slash
  // yields one last empty part, which is skipped.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // In "a/../../x.c" the first ".." removes "a"; the second finds nothing to remove and is kept,
    // giving "../x.c". In an absolute path it matches no branch and is dropped.
    if (part != "..") {
      parts.push_back(part);
    } else if (parts.size() > leading_up) {
      parts.pop_back();
    } else if (!absolute) {
      parts.push_back(part);
      leading_up++;
    }
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); i++) result += (i > 0 ? "/" : "") + parts[i];
  return result.empty() ? "." : result;
}

bool same_file_name(const char* filename, const char* dirname, const char* other, const char* other_dirname) {
  // Equal names match even when their directories differ; the normal forms are built only if the
  // names are not equal.
  return filename_cmp(filename, other) == 0 ||
         lexical_file_name(filename, dirname) == lexical_file_name(other, other_dirname);
}

std::string path_in_directory(const char* name, const char* dir) {
  if (name[0] == '/' || dir == nullptr) return name;
  return std::string(dir) + "/" + name;
}

// The CRC-32 of debug links is the object-file library's.
unsigned long rez_debuglink_crc32(unsigned long crc, const unsigned char* buf, size_t len) {
  return zel_calc_rez_debuglink_crc32(static_cast<uint32_t>(crc), buf, static_cast<zel_size_type>(len));
}

namespace {
void check_power_of_two(int n) {
  // n & (n - 1) clears the lowest set bit, so it is 0 for a power of two, and for 0, which is
  // refused separately.
  if (!(n && (n & (n - 1)) == 0))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "align_up",
                   "n && (n & (n-1)) == 0");
}
}  // namespace

ULONGEST align_up(ULONGEST v, int n) {
  check_power_of_two(n);
  // The negated n is a mask with the low bits clear: for v 5 and n 4, 8 & ~3 is 8. An exact
  // multiple stays as it is.
  return (v + n - 1) & -static_cast<ULONGEST>(n);
}

ULONGEST align_down(ULONGEST v, int n) {
  check_power_of_two(n);
  return v & -static_cast<ULONGEST>(n);
}

namespace {
// The header at the front of a vector; a vector type must begin with these two fields in this
// order.
struct vec_prefix {
  unsigned num;
  unsigned alloc;
};
}  // namespace

void* vec_o_reserve(void* vec, int reserve, size_t vec_offset, size_t elt_size) {
  vec_prefix* pfx = static_cast<vec_prefix*>(vec);
  unsigned alloc = pfx != nullptr ? pfx->alloc : 0;
  unsigned num = pfx != nullptr ? pfx->num : 0;
  if (pfx == nullptr && reserve == 0) return nullptr;
  // Callers check for room first: a call when enough is already free, or with reserve 0 on an
  // existing vector, is an internal error.
  if (!(alloc - num < static_cast<unsigned>(reserve < 0 ? -reserve : reserve)))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "vec_o_reserve",
                   "alloc - num < (unsigned)(reserve < 0 ? -reserve : reserve)");
  if (reserve < 0) {
    alloc = num - reserve;
  } else {
    if (alloc == 0)
      alloc = 4;
    else if (alloc < 16)
      alloc *= 2;
    else
      alloc = alloc * 3 / 2;
    // Growing by a step may still be too little for a large request.
    if (alloc < num + reserve) alloc = num + reserve;
  }
  pfx = static_cast<vec_prefix*>(xrealloc(pfx, vec_offset + alloc * elt_size));
  pfx->alloc = alloc;
  // A new block comes from xrealloc with its count unset; for an existing empty vector this
  // changes nothing.
  if (num == 0) pfx->num = 0;
  return pfx;
}

void* vec_p_reserve(void* vec, int reserve) {
  return vec_o_reserve(vec, reserve, sizeof(vec_prefix), sizeof(void*));
}

LONGEST get_run_time_us() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // The seconds are widened before the multiplication, so the product is computed in LONGEST. 1.25
  // s of user and 2.5 s of system time give 3750000.
  return (static_cast<LONGEST>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}
