// The lists of supported targets and architectures, the `-i` matrix, the default target
// and the version banner.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/temp_file.h"
#include "support/xexit.h"
#include "vennik/common/common.h"

// Prints what the library supports and fixes the utilities' default target and version text. The
// plain lists walk null-terminated arrays from the library. The matrix instead finds out by trial:
// it opens a scratch output for a target, sets it up as an object and tries architecture numbers
// on it, first as a list per target and then as a grid fitted to the terminal width. Both passes
// share one probe helper and one failure flag, which becomes the exit status.
const char* const vennik_target_triplet = "i486-pc-linux-rez";
const char* const vennik_version_text = "(Ixo Vennik) 2.18.50.20070820";

namespace {

// Both bounds are inclusive. The range may hold numbers the library doesn't know; the list drops
// them when setting them fails, the grid when their name is "UNKNOWN!".
constexpr int kFirstArch = 2;
constexpr int kLastArch = 70;

}  // namespace

void list_known_targets(const char* name, FILE* stream) {
  if (name != nullptr)
    fprintf(stream, "%s: supported targets:", name);
  else
    fprintf(stream, "Supported targets:");
  const char** targ_names = zel_target_list();
  for (const char** p = targ_names; p != nullptr && *p != nullptr; ++p) fprintf(stream, " %s", *p);
  fputc('\n', stream);
  // Only the array is freed here, not the names it points to.
  free(targ_names);
}

void list_known_architectures(const char* name, FILE* stream) {
  if (name != nullptr)
    fprintf(stream, "%s: supported architectures:", name);
  else
    fprintf(stream, "Supported architectures:");
  const char** arch_names = zel_arch_list();
  for (const char** p = arch_names; p != nullptr && *p != nullptr; ++p) fprintf(stream, " %s", *p);
  fputc('\n', stream);
  free(arch_names);
}

// The array stays the caller's; report_unrecognised_file frees it after this call.
void list_matching_target_names(char** names) {
  fprintf(stderr, "%s: Matching formats:", program_name != nullptr ? program_name : "");
  for (char** p = names; p != nullptr && *p != nullptr; ++p) fprintf(stderr, " %s", *p);
  fputc('\n', stderr);
}

const char* endian_name(zel_endian order) {
  switch (order) {
    case ZEL_ENDIAN_BIG: return "big endian";
    case ZEL_ENDIAN_LITTLE: return "little endian";
    default: return "endianness unknown";
  }
}

namespace {

// Opens a scratch output with the vector and sets it up as an object; the result says
// whether the caller may go on, `ok` whether setting the format worked.
zel* open_probe(const char* tmp, const zel_target* vec, bool* failed, bool* ok) {
  // A null result means the open failed and was reported. Otherwise the file is open even when *ok
  // is false, and the caller must close it.
  zel* file = zel_openw(tmp, vec->name);
  *ok = false;
  if (file == nullptr) {
    report_library_error(tmp);
    *failed = true;
    return nullptr;
  }
  if (zel_set_format(file, zel_object)) {
    *ok = true;
  } else if (zel_get_error() != zel_error_invalid_operation) {
    // An invalid-operation error is passed over without a message or a failure mark; the target
    // then just shows no architectures.
    report_library_error(vec->name);
    *failed = true;
  }
  return file;
}

}  // namespace

int show_target_matrix() {
  printf("ZEL header file version %s\n", vennik_version_text);
  bool failed = false;
  // One scratch path serves every target in turn, so each probe is closed before the next one
  // opens it.
  char* tmp = create_temp_file(nullptr);
  for (const zel_target* const* t = zel_target_vector; *t != nullptr; ++t) {
    const zel_target* vec = *t;
    printf("%s\n (header %s, data %s)\n", vec->name, endian_name(vec->header_byteorder),
           endian_name(vec->byteorder));
    bool ok;
    zel* file = open_probe(tmp, vec, &failed, &ok);
    if (file == nullptr) continue;
    if (ok) {
      for (int a = kFirstArch; a <= kLastArch; ++a)
        if (zel_set_arch_mach(file, static_cast<zel_architecture>(a), 0))
          printf("  %s\n", zel_printable_arch_mach(static_cast<zel_architecture>(a), 0));
    }
    zel_close_all_done(file);
  }
  unlink(tmp);
  free(tmp);
  // A failure in the first pass ends the work before the grid is printed.
  if (failed) return 1;

  int columns = 0;
  if (const char* colum = getenv("COLUMNS")) columns = atoi(colum);
  // An unset COLUMNS, a zero and text without a leading number all end up as 80.
  if (columns == 0) columns = 80;

  const zel_target* const* first = zel_target_vector;
  while (*first != nullptr) {
    // A group holds its first vector and every following one that keeps the width.
    int wid = static_cast<int>(strlen((*first)->name)) + 16;
    // Starting one past `first` guarantees progress even if that name alone is too wide. The 16 is
    // the 15-column margin plus the blank after the name. With 40 columns, elf32-i386 takes 10 +
    // 16 = 26; a following a.out-i386-linux would add 17, and 43 >= 40 ends the group.
    const zel_target* const* last = first + 1;
    while (*last != nullptr) {
      int w = static_cast<int>(strlen((*last)->name)) + 1;
      if (wid + w >= columns) break;
      wid += w;
      ++last;
    }
    // Fifteen blanks match the 14-wide architecture name and its space at the start of each row.
    printf("\n%*s", 15, " ");
    for (const zel_target* const* t = first; t != last; ++t) printf("%s ", (*t)->name);
    putchar('\n');
    tmp = create_temp_file(nullptr);
    for (int a = kFirstArch; a <= kLastArch; ++a) {
      const char* arch_name = zel_printable_arch_mach(static_cast<zel_architecture>(a), 0);
      if (strcmp(arch_name, "UNKNOWN!") == 0) continue;
      printf("%*s ", 14, arch_name);
      for (const zel_target* const* t = first; t != last; ++t) {
        bool ok;
        // Each cell opens its own probe, so an architecture set for one cell can't affect another.
        zel* file = open_probe(tmp, *t, &failed, &ok);
        if (file != nullptr && ok && zel_set_arch_mach(file, static_cast<zel_architecture>(a), 0)) {
          printf("%s ", (*t)->name);
        } else {
          // As many dashes as the name has letters keep the columns aligned: srec becomes "----".
          for (size_t l = strlen((*t)->name); l > 0; --l) putchar('-');
          putchar(' ');
        }
        if (file != nullptr) zel_close_all_done(file);
      }
      putchar('\n');
    }
    unlink(tmp);
    free(tmp);
    first = last;
  }
  return failed ? 1 : 0;
}

void set_default_target_or_die() {
  // Callers need no check, since a refused triplet ends the program with status 1.
  if (!zel_set_default_target(vennik_target_triplet))
    fatal_message("can't set ZEL default target to `%s': %s", vennik_target_triplet,
                  zel_errmsg(zel_get_error()));
}

void print_program_version(const char* program_word) {
  printf("Ixo %s %s\n", program_word, vennik_version_text);
  printf("Copyright (c) the Ixo developers.\n");
  printf("This program is free software, released under the MIT licence: you may\n");
  printf("redistribute it and modify it under the terms of that licence.\n");
  printf("This program has absolutely no warranty.\n");
  // The exit status is 0 because printing the version is a successful run.
  xexit(0);
}
