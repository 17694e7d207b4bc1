// The nearest-line answer of an a.out file, from its stabs: source files (N_SO, N_SOL),
// functions (N_FUN) and line records (N_SLINE and kin) up to the asked offset. The answer's
// texts live in one buffer of the file, replaced by each lookup.
#include <cstdlib>
#include <cstring>

#include "zel/aout/aout.h"

namespace {

// Answers which file, function and line an offset falls in. One pass over the symbol list, in
// table order, keeps the last line record and the last function at or below the offset, while file
// and directory names change as their records go by. The start of another object or source file
// below the offset discards matches that lie before it. After the pass the chosen names are put
// together in a fresh buffer owned by the file, so the texts of an earlier answer die with the
// next lookup.
constexpr uint8_t N_SO = 0x64, N_SOL = 0x84, N_SLINE = 0x44, N_DSLINE = 0x46, N_BSLINE = 0x48,
                  N_FUN = 0x24;

// The type and description fields lie outside the generic symbol, so each symbol in the list must
// be the head of an aout_symbol_record.
const aout_symbol_record* rec(zel_symbol* s) { return reinterpret_cast<const aout_symbol_record*>(s); }

bool ends_with_o(const char* name) {
  size_t n = std::strlen(name);
  // The length test comes first: for a one-letter name, name + n - 2 would point before the
  // string.
  return n >= 2 && std::strcmp(name + n - 2, ".o") == 0;
}

}  // namespace

bool aout_32_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                               zel_vma offset, const char** filename_ptr,
                               const char** functionname_ptr, unsigned int* line_ptr) {
  aout_file_info* a = adata(file);
  const char* main_file_name = nullptr;
  const char* current_file_name = nullptr;
  const char* line_file_name = nullptr;
  const char* line_directory_name = nullptr;
  const char* directory_name = nullptr;
  zel_symbol* func = nullptr;
  zel_vma low_line_vma = 0, low_func_vma = 0;
  *filename_ptr = file->filename;
  *functionname_ptr = nullptr;
  *line_ptr = 0;
  // Kept apart from the line number, because a record whose description is 0 still counts as a
  // match.
  bool have_line = false;
  if (symbols != nullptr) {
    for (zel_symbol** p = symbols; *p != nullptr; ++p) {
      zel_symbol* q = *p;
      uint8_t type = rec(q)->type;
      zel_vma value = q->value;  // section-relative, as the offset is
      bool done = false;
      switch (type) {
        case N_TEXT:
          // A text symbol named like an object file starts a new object. With a line matched at
          // 0x100, an object at 0x200 and offset 0x250, the old line belongs to the previous
          // object and is dropped; an object at 0x300 changes nothing.
          if (value <= offset &&
              ((value > low_line_vma && (line_file_name != nullptr || have_line)) ||
               (value > low_func_vma && func != nullptr)) &&
              q->name != nullptr && ends_with_o(q->name)) {
            if (value > low_line_vma) {
              have_line = false;
              *line_ptr = 0;
              line_file_name = nullptr;
            }
            if (value > low_func_vma) func = nullptr;
          }
          break;
        case N_SO:
          if (value <= offset) {
            if (value > low_line_vma) {
              have_line = false;
              *line_ptr = 0;
              line_file_name = nullptr;
            }
            if (value > low_func_vma) func = nullptr;
          }
          main_file_name = current_file_name = q->name;
          // The next record is read below, so the end of the list has to be caught here.
          if (p[1] == nullptr) {
            done = true;
            break;
          }
          if (rec(p[1])->type != N_SO) break;
          // A directory and then the file.
          ++p;
          q = *p;
          // current_file_name still holds the first record's name, which is the directory; it must
          // be saved before the next line overwrites it.
          directory_name = current_file_name;
          main_file_name = current_file_name = q->name;
          if (section != a->textsec) done = true;
          break;
        case N_SOL:
          current_file_name = q->name;
          break;
        case N_SLINE: case N_DSLINE: case N_BSLINE:
          // With records at 0x10, 0x20 and 0x30 and offset 0x25, the one at 0x20 wins. The >= lets
          // the later of two records at one address replace the earlier.
          if (value >= low_line_vma && value <= offset) {
            *line_ptr = static_cast<unsigned>(static_cast<int>(rec(q)->desc));
            have_line = true;
            low_line_vma = value;
            // File and directory are saved with the line, since later records may change the
            // current names before the scan ends.
            line_file_name = current_file_name;
            line_directory_name = directory_name;
          }
          break;
        case N_FUN:
          if (value >= low_func_vma && value <= offset) {
            low_func_vma = value;
            func = q;
          } else if (value > offset) {
            // The first function past the offset ends the scan, so line records behind it are not
            // read.
            done = true;
          }
          break;
        default:
          break;
      }
      // A break inside the switch leaves only the switch; this one leaves the loop.
      if (done) break;
    }
  }
  if (have_line) {
    main_file_name = line_file_name;
    directory_name = line_directory_name;
  }
  // A relative file name is joined to its directory in the buffer, even when both are
  // empty (names a damaged string table gave); a function with an empty name still gets
  // its leading character written there.
  bool join = main_file_name != nullptr && main_file_name[0] != '/' && directory_name != nullptr;
  bool named_function = func != nullptr && func->name != nullptr;
  size_t filelen = join ? std::strlen(directory_name) + std::strlen(main_file_name) : 0;
  size_t funclen = named_function ? std::strlen(func->name) : 0;
  std::free(a->line_buf);
  a->line_buf = nullptr;
  char* buf = nullptr;
  if (join || named_function) {
    // The 3 spare bytes are two terminators and the leading character. For "/src/", "a.c" and
    // "main:F1" that is 8 + 7 + 3 = 18: the path fills 9 bytes and the function has the other 9.
    buf = static_cast<char*>(zel_malloc(static_cast<zel_size_type>(filelen + funclen + 3)));
    if (buf == nullptr) return false;
    // The start is stored now because buf moves on below, and the next lookup must free the
    // original pointer.
    a->line_buf = buf;
  }
  if (main_file_name != nullptr) {
    if (!join) {
      *filename_ptr = main_file_name;
    } else {
      std::strcpy(buf, directory_name);
      std::strcat(buf, main_file_name);
      *filename_ptr = buf;
      // Steps over the path's terminator, so that the function name does not overwrite the path.
      buf += filelen + 1;
    }
  }
  if (named_function) {
    const char* function = func->name;
    char leading = file->target->symbol_leading_char;
    char* out = buf;
    if (leading != 0) *out++ = leading;
    std::strcpy(out, function);
    // A stab's function name carries its type after a colon: "main:F1" is cut to "main".
    if (char* colon = std::strchr(buf, ':')) *colon = 0;
    *functionname_ptr = buf;
  }
  return true;
}
