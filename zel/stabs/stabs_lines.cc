// Source file, function and line for a code address, from a stabs debugging section: an
// index of every function (and of files without functions), sorted by address, is built
// on the first query, then each query walks the stabs of one index entry.
#include <cstdlib>
#include <cstring>

#include "zel/libzel/libzel.h"

namespace {

// A stab entry: string index (4), type (1), other (1), description (2), value (4).
constexpr zel_size_type kStabSize = 12;
constexpr unsigned kStrdxOff = 0, kTypeOff = 4, kDescOff = 6, kValOff = 8;
constexpr uint8_t N_FUN = 0x24, N_SLINE = 0x44, N_DSLINE = 0x46, N_BSLINE = 0x48,
                  N_SO = 0x64, N_SOL = 0x84;

struct indexentry {
  zel_vma val;
  const uint8_t* stab;
  const char* str;  // base of the unit's strings
  const char* directory_name;
  const char* file_name;
  char* function_name;
};

struct stab_find_info {
  zel_section* stabsec;
  zel_section* strsec;
  uint8_t* stabs;
  zel_size_type stabs_size;
  char* strs;
  zel_size_type strs_size;  // without the null added after the section's bytes
  indexentry* indextable;
  int indextablesize;
  indexentry* cached_indexentry;
  zel_vma cached_offset;
  const uint8_t* cached_stab;
  const char* cached_file_name;
  char* filename;  // a joined directory and file name, in the arena
  size_t filename_room;
};
static_assert(std::is_trivially_destructible_v<stab_find_info>);

// The string at `index` from `base`; an index that leads outside the strings gives "".
char* stab_string(stab_find_info* info, const char* base, zel_vma index) {
  static char empty[1] = "";
  size_t off = static_cast<size_t>(base - info->strs);
  if (index >= info->strs_size - off) return empty;
  return info->strs + off + index;
}

// Reads a section whole into the arena, with a null byte after it.
uint8_t* read_whole(zel* file, zel_section* sec, zel_size_type* size) {
  *size = zel_section_disk_size(sec);
  if (*size == 0xffffffffu) {
    zel_set_error(zel_error_file_too_big);
    return nullptr;
  }
  // A damaged header may claim more bytes than the file holds: refuse it before allocating.
  if ((sec->flags & SEC_IN_MEMORY) == 0 && !_zel_size_fits_file(file, *size)) return nullptr;
  auto* buf = static_cast<uint8_t*>(zel_alloc(file, *size + 1));
  if (buf == nullptr || !zel_get_section_contents(file, sec, buf, 0, *size)) return nullptr;
  buf[*size] = 0;
  return buf;
}

// Makes the index, or leaves it empty when the stabs hold no files or functions. False
// only on a failure to allocate.
bool build_index(zel* file, stab_find_info* info) {
  const uint8_t* stabs_end = info->stabs + info->stabs_size;
  auto get32 = [&](const uint8_t* p) { return file->target->zel_getx32(p); };

  int count = 0;
  bool saw_fun = true;
  for (const uint8_t* stab = info->stabs; stab < stabs_end; stab += kStabSize) {
    if (stab[kTypeOff] == N_SO) {
      if (get32(stab + kStrdxOff) == 0) continue;  // the end of a unit
      if (!saw_fun) ++count;
      saw_fun = false;
      if (stab + kStabSize < stabs_end && stab[kStabSize + kTypeOff] == N_SO) stab += kStabSize;
    } else if (stab[kTypeOff] == N_FUN) {
      saw_fun = true;
      ++count;
    }
  }
  if (!saw_fun) ++count;
  if (count == 0) return true;
  ++count;  // the end sentinel
  info->indextable = static_cast<indexentry*>(zel_alloc2(file, static_cast<zel_size_type>(count),
                                                         sizeof(indexentry)));
  if (info->indextable == nullptr) return false;

  const char* str = info->strs;
  zel_vma stroff = 0;
  const char* file_name = nullptr;
  const char* directory_name = nullptr;
  const uint8_t* last_stab = nullptr;
  saw_fun = true;
  int i = 0;
  const int last = count - 1;  // room kept for the sentinel
  auto add = [&](zel_vma val, const uint8_t* stab, char* function_name) {
    if (i >= last) return;
    info->indextable[i++] = {val, stab, str, directory_name, file_name, function_name};
  };
  for (const uint8_t* stab = info->stabs; i < last && stab < stabs_end; stab += kStabSize) {
    switch (stab[kTypeOff]) {
      case 0: {
        // The header of a compilation unit: its value is the size of the unit's strings.
        size_t left = info->strs_size - static_cast<size_t>(str - info->strs);
        if (left < stroff) break;
        str += stroff;
        stroff = get32(stab + kValOff);
        break;
      }
      case N_SO:
        if (!saw_fun && last_stab != nullptr) add(get32(last_stab + kValOff), last_stab, nullptr);
        saw_fun = false;
        file_name = stab_string(info, str, get32(stab + kStrdxOff));
        if (*file_name == '\0') {
          directory_name = nullptr;
          file_name = nullptr;
          saw_fun = true;
        } else {
          last_stab = stab;
          if (stab + kStabSize >= stabs_end || stab[kStabSize + kTypeOff] != N_SO) {
            directory_name = nullptr;
          } else {
            // A directory and a file name.
            stab += kStabSize;
            directory_name = file_name;
            file_name = stab_string(info, str, get32(stab + kStrdxOff));
          }
        }
        break;
      case N_SOL:
        file_name = stab_string(info, str, get32(stab + kStrdxOff));
        break;
      case N_FUN: {
        saw_fun = true;
        char* name = stab_string(info, str, get32(stab + kStrdxOff));
        if (*name == '\0') break;
        add(get32(stab + kValOff), stab, name);
        break;
      }
      default:
        break;
    }
  }
  if (!saw_fun && last_stab != nullptr) add(get32(last_stab + kValOff), last_stab, nullptr);
  info->indextable[i++] = {0xffffffffu, stabs_end, str, nullptr, nullptr, nullptr};
  info->indextablesize = i;
  qsort(info->indextable, static_cast<size_t>(i), sizeof(indexentry),
        [](const void* a, const void* b) {
          zel_vma va = static_cast<const indexentry*>(a)->val;
          zel_vma vb = static_cast<const indexentry*>(b)->val;
          return va < vb ? -1 : va > vb ? 1 : 0;
        });
  return true;
}

// The first query of a file: finds and reads the sections and builds the index. The
// result says whether a query may go on.
bool setup(zel* file, zel_symbol** symbols, void** pinfo, stab_find_info** out) {
  auto* info = static_cast<stab_find_info*>(zel_zalloc(file, sizeof(stab_find_info)));
  if (info == nullptr) return false;
  info->stabsec = zel_get_section_by_name(file, ".stab");
  info->strsec = zel_get_section_by_name(file, ".stabstr");
  if (info->stabsec == nullptr || info->strsec == nullptr) {
    info->stabsec = zel_get_section_by_name(file, "$DORV_SYMBOLS$");
    info->strsec = zel_get_section_by_name(file, "$DORV_STRINGS$");
  }
  if (info->stabsec == nullptr || info->strsec == nullptr) {
    // No stabs: later queries return at once.
    *pinfo = info;
    *out = info;
    return true;
  }
  zel_size_type stabsize, strsize;
  info->stabs = read_whole(file, info->stabsec, &stabsize);
  if (info->stabs == nullptr) return false;
  info->strs = reinterpret_cast<char*>(read_whole(file, info->strsec, &strsize));
  if (info->strs == nullptr) return false;
  info->stabs_size = stabsize - stabsize % kStabSize;
  info->strs_size = strsize;
  if ((info->stabsec->flags & SEC_RELOC) != 0 &&
      !zel_relocate_stab_section(file, info->stabsec, info->stabs, info->stabs_size, symbols))
    return false;
  if (!build_index(file, info)) return false;
  if (info->indextable == nullptr) {
    // Nothing to index; the next query looks again.
    *out = info;
    return true;
  }
  *pinfo = info;
  *out = info;
  return true;
}

// The joined directory and file name, kept in the cache's buffer.
const char* joined_name(zel* file, stab_find_info* info, const char* dir, const char* name) {
  size_t dirlen = strlen(dir), filelen = strlen(name);
  if (info->filename != nullptr && strncmp(info->filename, dir, dirlen) == 0 &&
      strcmp(info->filename + dirlen, name) == 0)
    return info->filename;
  size_t need = dirlen + filelen + 1;
  if (need > info->filename_room) {
    auto* n = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(need)));
    if (n == nullptr) return nullptr;
    info->filename = n;
    info->filename_room = need;
  }
  memcpy(info->filename, dir, dirlen);
  memcpy(info->filename + dirlen, name, filelen + 1);
  return info->filename;
}

}  // namespace

bool _zel_stab_section_find_nearest_line(zel* file, zel_symbol** symbols, zel_section* section,
                                         zel_vma offset, bool* pfound, const char** pfilename,
                                         const char** pfnname, unsigned int* pline,
                                         void** pinfo) {
  *pfound = false;
  *pfilename = file->filename;
  *pfnname = nullptr;
  *pline = 0;

  auto* info = static_cast<stab_find_info*>(*pinfo);
  if (info != nullptr) {
    if (info->stabsec == nullptr || info->strsec == nullptr || info->indextable == nullptr)
      return true;
  } else {
    if (!setup(file, symbols, pinfo, &info)) return false;
    if (info->indextable == nullptr) return true;
  }

  offset += section->vma;
  auto get32 = [&](const uint8_t* p) { return file->target->zel_getx32(p); };
  indexentry* indexentry;
  const uint8_t* stab;
  const char* file_name;
  if (info->cached_indexentry != nullptr && offset >= info->cached_offset &&
      offset < (info->cached_indexentry + 1)->val) {
    stab = info->cached_stab;
    indexentry = info->cached_indexentry;
    file_name = info->cached_file_name;
  } else {
    int low = 0, high = info->indextablesize - 1;
    indexentry = nullptr;
    while (low != high) {
      int mid = (high + low) / 2;
      if (offset >= info->indextable[mid].val && offset < info->indextable[mid + 1].val) {
        indexentry = &info->indextable[mid];
        break;
      }
      if (info->indextable[mid].val > offset)
        high = mid;
      else
        low = mid + 1;
    }
    if (indexentry == nullptr) return true;
    stab = indexentry->stab + kStabSize;
    file_name = indexentry->file_name;
  }

  const char* directory_name = indexentry->directory_name;
  const char* str = indexentry->str;
  bool saw_line = false, saw_func = false;
  const uint8_t* end = (indexentry + 1)->stab;
  for (; stab < end; stab += kStabSize) {
    bool done = false;
    switch (stab[kTypeOff]) {
      case N_SOL:
        if (get32(stab + kValOff) <= offset) {
          file_name = stab_string(info, str, get32(stab + kStrdxOff));
          *pline = 0;
        }
        break;
      case N_SLINE:
      case N_DSLINE:
      case N_BSLINE: {
        // Lines are relative to their function when there is one.
        zel_vma val = (indexentry->function_name != nullptr ? indexentry->val : 0) +
                      get32(stab + kValOff);
        if (!saw_line || val <= offset) {
          *pline = file->target->zel_getx16(stab + kDescOff);
          info->cached_stab = stab;
          info->cached_offset = val;
          info->cached_file_name = file_name;
          info->cached_indexentry = indexentry;
        }
        if (val > offset) done = true;
        saw_line = true;
        break;
      }
      case N_FUN:
      case N_SO:
        if (saw_func || saw_line) done = true;
        saw_func = true;
        break;
      default:
        break;
    }
    if (done) break;
  }

  *pfound = true;
  if (file_name == nullptr || file_name[0] == '/' || directory_name == nullptr) {
    *pfilename = file_name;
  } else {
    const char* joined = joined_name(file, info, directory_name, file_name);
    if (joined == nullptr) return false;
    *pfilename = joined;
  }
  if (indexentry->function_name != nullptr) {
    // Function strings have the form name:type.
    char* colon = strchr(indexentry->function_name, ':');
    if (colon != nullptr) *colon = '\0';
    *pfnname = indexentry->function_name;
  }
  return true;
}
