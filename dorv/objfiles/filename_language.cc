// The source language of a file by the extension of its name, and the commands that
// show and change the table.
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/lookup.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"

namespace {

struct filename_language {
  char* ext;
  enum language lang;
};

struct {
  filename_language* table;
  int size;
  int count;
} filename_languages;

char* ext_args;

void show_ext_args(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Mapping between filename extension and source language is \"%s\".\n"), value);
}

void set_ext_lang_command(char*, int, cmd_list_element*) {
  char* cp = ext_args;
  if (*cp != '.') error(_("'%s': Filename extension must begin with '.'"), ext_args);
  while (*cp && !isspace(static_cast<unsigned char>(*cp))) cp++;
  if (*cp == '\0') error(_("'%s': two arguments required -- filename extension and language"), ext_args);
  char* end = cp;
  while (*cp && isspace(static_cast<unsigned char>(*cp))) cp++;
  if (*cp == '\0') error(_("'%s': two arguments required -- filename extension and language"), ext_args);
  enum language lang = language_enum(cp);

  std::string ext(ext_args, end - ext_args);
  for (int i = 0; i < filename_languages.count; i++) {
    if (strcmp(ext.c_str(), filename_languages.table[i].ext) == 0) {
      xfree(filename_languages.table[i].ext);
      filename_languages.table[i].ext = xstrdup(ext.c_str());
      filename_languages.table[i].lang = lang;
      return;
    }
  }
  add_filename_language(ext.c_str(), lang);
}

void info_ext_lang_command(char*, int) {
  printf_filtered(_("Filename extensions and the languages they represent:"));
  printf_filtered("\n\n");
  for (int i = 0; i < filename_languages.count; i++)
    printf_filtered("\t%s\t- %s\n", filename_languages.table[i].ext, language_str(filename_languages.table[i].lang));
}

}  // namespace

void add_filename_language(const char* ext, enum language lang) {
  if (filename_languages.count >= filename_languages.size) {
    filename_languages.size = filename_languages.size == 0 ? 20 : filename_languages.size + 10;
    filename_languages.table = static_cast<filename_language*>(
        xrealloc(filename_languages.table, filename_languages.size * sizeof(filename_language)));
  }
  filename_languages.table[filename_languages.count].ext = xstrdup(ext);
  filename_languages.table[filename_languages.count].lang = lang;
  filename_languages.count++;
}

enum language deduce_language_from_filename(const char* filename) {
  if (filename == nullptr) return language_unknown;
  const char* dot = strrchr(filename, '.');
  if (dot == nullptr) return language_unknown;
  for (int i = 0; i < filename_languages.count; i++)
    if (strcmp(dot, filename_languages.table[i].ext) == 0) return filename_languages.table[i].lang;
  return language_unknown;
}

void set_initial_language() {
  partial_symtab* pst = find_main_psymtab();
  if (pst == nullptr) return;
  enum language lang = language_unknown;
  if (pst->filename != nullptr) lang = deduce_language_from_filename(pst->filename);
  if (lang == language_unknown) lang = language_c;
  set_language(lang);
  // The user is not told about a language the symbols chose.
  expected_language = current_language;
}

void init_filename_language_table() {
  static const struct {
    const char* ext;
    enum language lang;
  } initial[] = {
      {".c", language_c},       {".C", language_cplus},    {".cc", language_cplus},  {".cp", language_cplus},
      {".cpp", language_cplus}, {".cxx", language_cplus},  {".c++", language_cplus}, {".java", language_java},
      {".class", language_java}, {".m", language_objc},    {".f", language_fortran}, {".F", language_fortran},
      {".s", language_asm},     {".sx", language_asm},     {".S", language_asm},     {".pas", language_pascal},
      {".p", language_pascal},  {".pp", language_pascal},  {".adb", language_ada},   {".ads", language_ada},
      {".a", language_ada},     {".ada", language_ada},
  };
  if (filename_languages.count == 0)
    for (const auto& row : initial) add_filename_language(row.ext, row.lang);
}

void _initialize_filename_language() {
  init_filename_language_table();

  add_setshow_string_noescape_cmd("extension-language", class_files, &ext_args,
                                  _("Set mapping between filename extension and source language."),
                                  _("Show mapping between filename extension and source language."),
                                  _("Usage: set extension-language .foo bar"), set_ext_lang_command, show_ext_args,
                                  &setlist, &showlist);
  add_info("extensions", info_ext_lang_command, _("All filename extensions associated with a source language."));
}
