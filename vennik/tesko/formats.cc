// The symbol lister's three output formats (bsd, sysv, posix) and the printing of
// values and names that they share.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/demangle.h"
#include "vennik/common/common.h"
#include "vennik/tesko/tesko.h"

tesko_settings settings;
int print_width = 32;
const output_format* format = &bsd_format;

void choose_print_width(zel* file) {
  int size = zel_get_arch_size(file);
  if (size == -1) {
    const char* name = file->target->name;
    size = (strstr(name, "64") != nullptr || strcmp(name, "mmo") == 0) ? 64 : 32;
  }
  print_width = size;
}

void print_symbol_value(zel* file, zel_vma value) {
  if (print_width == 32) {
    printf(settings.value_format, static_cast<unsigned long>(value));
  } else if (print_width == 64) {
    // Addresses are 32 bits wide in this library, so the upper half is zero.
    if (settings.value_format[4] == 'x') {
      printf("00000000");
      zel_fprintf_vma(file, stdout, value);
    } else {
      char digits[32];
      snprintf(digits, sizeof digits, settings.value_format[4] == 'o' ? "%lo" : "%lu",
               static_cast<unsigned long>(value));
      printf("%.*s%s", static_cast<int>(16 - std::min<size_t>(16, strlen(digits))),
             "0000000000000000", digits);
    }
  } else {
    fatal_message("Print width has not been initialized (%d)", print_width);
  }
}

void print_symbol_name(zel* file, const char* name, const char* layout) {
  if (name == nullptr) name = "";
  if (settings.demangle && *name != '\0') {
    char* text = zel_demangle(file, name, DEMANGLE_ANSI | DEMANGLE_PARAMS);
    if (text != nullptr) {
      printf(layout, text);
      free(text);
      return;
    }
  }
  printf(layout, name);
}

namespace {

const char* blanks() { return print_width == 64 ? "                " : "        "; }

// ---- bsd ----

void bsd_object_heading(const char* filename) {
  if (settings.file_per_file && !settings.per_symbol_file_name) printf("\n%s:\n", filename);
}
void bsd_archive_heading(const char* archive_name) {
  if (settings.file_per_file) printf("\n%s:\n", archive_name);
}
void bsd_member_heading(const char*, const char* member_name) {
  if (!settings.per_symbol_file_name) printf("\n%s:\n", member_name);
}
void bsd_symbol_prefix(zel* archive, zel* object) {
  if (!settings.per_symbol_file_name) return;
  if (archive != nullptr) printf("%s:", archive->filename);
  printf("%s:", object->filename);
}

void bsd_symbol_line(const listed_symbol& s, zel* object) {
  if (zel_is_undefined_symclass(s.info.type)) {
    fputs(blanks(), stdout);
  } else {
    print_symbol_value(object, settings.size_sort && !settings.print_size ? s.size
                                                                          : s.info.value);
    if (settings.print_size && s.size != 0) {
      putchar(' ');
      print_symbol_value(object, s.size);
    }
  }
  printf(" %c", s.info.type);
  if (s.info.type == '-') {
    putchar(' ');
    printf(settings.other_format, static_cast<unsigned>(static_cast<unsigned char>(s.info.stab_other)));
    putchar(' ');
    printf(settings.desc_format, static_cast<unsigned>(static_cast<unsigned short>(s.info.stab_desc)));
    printf(" %5s", s.info.stab_name != nullptr ? s.info.stab_name : "");
  }
  print_symbol_name(object, s.info.name, " %s");
}

// ---- sysv ----

void sysv_column_heading() {
  if (print_width == 32)
    printf("Name                  Value   Class        Type         Size     Line  Section\n\n");
  else
    printf("Name                  Value           Class        Type         Size             Line  "
           "Section\n\n");
}
void sysv_object_heading(const char* filename) {
  printf(settings.undefined_only ? "\n\nUndefined symbols from %s:\n\n"
                                 : "\n\nSymbols from %s:\n\n",
         filename);
  sysv_column_heading();
}
void sysv_archive_heading(const char*) {}
void sysv_member_heading(const char* archive_name, const char* member_name) {
  printf(settings.undefined_only ? "\n\nUndefined symbols from %s[%s]:\n\n"
                                 : "\n\nSymbols from %s[%s]:\n\n",
         archive_name, member_name);
  sysv_column_heading();
}

const char* elf_type_name(unsigned type) {
  static char buf[40];
  switch (type) {
    case 0: return "NOTYPE";
    case 1: return "OBJECT";
    case 2: return "FUNC";
    case 3: return "SECTION";
    case 4: return "FILE";
    case 5: return "COMMON";
    case 6: return "TLS";
  }
  if (type <= 9)
    snprintf(buf, sizeof buf, "<unknown>: %d", type);
  else if (type <= 12)
    snprintf(buf, sizeof buf, "<OS specific>: %d", type);
  else
    snprintf(buf, sizeof buf, "<processor specific>: %d", type);
  return buf;
}

void sysv_symbol_line(const listed_symbol& s, zel* object) {
  print_symbol_name(object, s.info.name, "%-20s|");
  if (zel_is_undefined_symclass(s.info.type))
    fputs(blanks(), stdout);
  else
    print_symbol_value(object, s.info.value);
  printf("|   %c  |", s.info.type);
  if (s.info.type == '-') {
    printf("%18s|  ", s.info.stab_name != nullptr ? s.info.stab_name : "");
    printf(settings.desc_format, static_cast<unsigned>(static_cast<unsigned short>(s.info.stab_desc)));
    printf("|     |");
    return;
  }
  if (s.is_elf)
    printf("%18s|", elf_type_name(s.elf_type));
  else
    printf("%18s|", "");
  if (s.size != 0)
    print_symbol_value(object, s.size);
  else
    fputs(blanks(), stdout);
  if (s.is_elf)
    printf("|     |%s", s.symbol->section != nullptr ? s.symbol->section->name : "");
  else
    printf("|     |");
}

// ---- posix ----

void posix_object_heading(const char* filename) {
  if (settings.file_per_file && !settings.per_symbol_file_name) printf("%s:\n", filename);
}
void posix_archive_heading(const char*) {}
void posix_member_heading(const char* archive_name, const char* member_name) {
  if (!settings.per_symbol_file_name) printf("%s[%s]:\n", archive_name, member_name);
}
void posix_symbol_prefix(zel* archive, zel* object) {
  if (!settings.per_symbol_file_name) return;
  if (archive != nullptr)
    printf("%s[%s]: ", archive->filename, object->filename);
  else
    printf("%s: ", object->filename);
}
void posix_symbol_line(const listed_symbol& s, zel* object) {
  print_symbol_name(object, s.info.name, "%s ");
  printf("%c ", s.info.type);
  if (zel_is_undefined_symclass(s.info.type)) {
    fputs("        ", stdout);
  } else {
    print_symbol_value(object, s.info.value);
    putchar(' ');
    if (s.size != 0) print_symbol_value(object, s.size);
  }
}

}  // namespace

const output_format bsd_format = {bsd_object_heading, bsd_archive_heading, bsd_member_heading,
                                  bsd_symbol_prefix, bsd_symbol_line};
const output_format sysv_format = {sysv_object_heading, sysv_archive_heading,
                                   sysv_member_heading, bsd_symbol_prefix, sysv_symbol_line};
const output_format posix_format = {posix_object_heading, posix_archive_heading,
                                    posix_member_heading, posix_symbol_prefix,
                                    posix_symbol_line};
