// The default vector, the configuration-triplet patterns, and the lookup that turns a
// name into a target vector.
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>

#include "zel/aout/vectors.h"
#include "zel/elf/vectors.h"
#include "zel/libzel/libzel.h"

// Resolves a target name to a vector: exact names in zel_target_vector are tried first, then the
// triplet patterns through fnmatch. zel_find_target adds the fallback to the default and records
// the outcome in the file. Slot 0 of zel_default_vector is the changeable state here:
// zel_set_default_target replaces it and later default lookups read it. The listing and the search
// callback walk the same null-terminated zel_target_vector.
const zel_target* zel_default_vector[] = {&zel_elf32_i386_vec, nullptr};
const zel_target* const zel_associated_vector[] = {nullptr};

namespace {

struct TripletPattern {
  const char* pattern;
  const zel_target* vector;  // null: the vector of the next pattern that has one
};

// Order matters, since the first matching row wins: "i686-pc-linux-aout" fits both linux rows, so
// the aout row has to stand ahead of the general one. A row with a null vector takes its answer
// from the rows after it, so moving or inserting rows can change what it yields.
const TripletPattern kTripletPatterns[] = {
    {"i[3-7]86-*-sysv4*", nullptr},
    {"i[3-7]86-*-unixware*", nullptr},
    {"i[3-7]86-*-elf", nullptr},
    {"i[3-7]86-*-sco3.2v5*", nullptr},
    {"i[3-7]86-*-dgux*", nullptr},
    {"i[3-7]86-*-sysv5*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-solaris2*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-kaos*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-nto*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-aros*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-chorus*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-rtems*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-netbsdelf*", nullptr},
    {"i[3-7]86-*-netbsd*-rez*", nullptr},
    {"i[3-7]86-*-knetbsd*-rez", &zel_elf32_i386_vec},
    {"i[3-7]86-*-openbsd*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-netware*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-linux*aout*", &i386linux_vec},
    {"i[3-7]86-*-linux-*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-lynxos*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-rez*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-moss*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-beoself*", nullptr},
    {"i[3-7]86-*-beos*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-rdos*", &zel_elf32_i386_vec},
    {"i[3-7]86-*-chaos", &zel_elf32_i386_vec},
};
static_assert(sizeof(kTripletPatterns) / sizeof(kTripletPatterns[0]) == 26);

const zel_target* find_target(const char* name) {
  for (const zel_target* const* t = zel_target_vector; *t != nullptr; ++t)
    if (strcmp(name, (*t)->name) == 0) return *t;
  constexpr size_t n = sizeof(kTripletPatterns) / sizeof(kTripletPatterns[0]);
  for (size_t i = 0; i < n; ++i) {
    if (fnmatch(kTripletPatterns[i].pattern, name, 0) == 0) {
      // For example "i686-pc-elf" matches row 2, whose vector is null, and j moves on to row 5,
      // the sysv5 row, which gives the ELF vector. The bound on j keeps a run of nulls at the end
      // from reading past the table.
      size_t j = i;
      while (kTripletPatterns[j].vector == nullptr && j + 1 < n) ++j;
      if (kTripletPatterns[j].vector != nullptr) return kTripletPatterns[j].vector;
    }
  }
  zel_set_error(zel_error_invalid_target);
  return nullptr;
}

}  // namespace

const zel_target* zel_find_target(const char* target_name, zel* file) {
  // An explicit name beats the environment variable; with neither, the default is taken.
  const char* targname = target_name != nullptr ? target_name : getenv("IXOTARGET");
  if (targname == nullptr || strcmp(targname, "default") == 0) {
    const zel_target* target =
        zel_default_vector[0] != nullptr ? zel_default_vector[0] : zel_target_vector[0];
    if (file != nullptr) {
      file->target = target;
      file->target_defaulted = true;
    }
    return target;
  }
  // Cleared before the lookup, so a failed name leaves the flag false and file->target as it was.
  if (file != nullptr) file->target_defaulted = false;
  const zel_target* target = find_target(targname);
  if (target == nullptr) return nullptr;
  if (file != nullptr) file->target = target;
  return target;
}

bool zel_set_default_target(const char* name) {
  if (zel_default_vector[0] != nullptr && strcmp(name, zel_default_vector[0]->name) == 0)
    return true;
  // Triplets work here too; a name that isn't found leaves the old default in force.
  const zel_target* target = find_target(name);
  if (target == nullptr) return false;
  zel_default_vector[0] = target;
  return true;
}

const char** zel_target_list() {
  size_t count = 0;
  for (const zel_target* const* t = zel_target_vector; *t != nullptr; ++t) ++count;
  // One extra slot holds the closing null.
  auto** names = static_cast<const char**>(zel_malloc2(count + 1, sizeof(const char*)));
  if (names == nullptr) return nullptr;
  const char** out = names;
  // The first vector is listed once, at the front; later repeats of it are skipped, so the array
  // may have spare slots.
  for (const zel_target* const* t = zel_target_vector; *t != nullptr; ++t)
    if (t == zel_target_vector || *t != zel_target_vector[0]) *out++ = (*t)->name;
  *out = nullptr;
  return names;
}

// A nonzero result from search_func ends the walk and selects that vector; null means none was
// accepted.
const zel_target* zel_search_for_target(int (*search_func)(const zel_target*, void*),
                                        void* data) {
  for (const zel_target* const* t = zel_target_vector; *t != nullptr; ++t)
    if (search_func(*t, data) != 0) return *t;
  return nullptr;
}
