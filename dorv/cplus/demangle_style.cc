// The "demangle-style" setting, applied to the support library's demanglers, and the test
// for the marker characters that compilers put into generated C++ names.
#include <cstring>

#include "dorv/cplus/demangle_style.h"

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"

namespace {

// Keeps the style name behind the setting and the support library's current_demangling_style in
// step. Initialization copies the library's style names into the list the setting accepts,
// registers the command, then selects "auto". The command and set_demangling_style both store a
// name in the string first and then run set_demangling_command, which looks it up in the style
// table. The marker test is independent of the style.
const char* current_demangling_style_string;
const char** demangling_style_names;
const char cplus_markers[] = "$.";

void show_demangling_style_names(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The current C++ demangling style is \"%s\".\n"), value);
}

void set_demangling_command(char*, int, cmd_list_element*) {
  // Only a name from the table changes the style; any other text falls through to the listing, and
  // the style in force stays.
  for (const demangle_style_info* dem = cplus_demangle_styles; dem->name != nullptr; dem++)
    if (strcmp(current_demangling_style_string, dem->name) == 0) {
      current_demangling_style = dem->style;
      current_demangling_style_string = dem->name;  // the same text, kept for good
      return;
    }
  // An empty name asks just for the list, so it gets no complaint.
  if (*current_demangling_style_string != '\0')
    printf_unfiltered(_("Unknown demangling style `%s'.\n"), current_demangling_style_string);
  printf_unfiltered(_("The currently understood settings are:\n\n"));
  const char* current_name = nullptr;
  for (const demangle_style_info* dem = cplus_demangle_styles; dem->name != nullptr; dem++) {
    printf_unfiltered("%-10s %s\n", dem->name, dem->doc);
    if (dem->style == current_demangling_style) current_name = dem->name;
  }
  // No row carries the style in force, so the first row becomes both the name and the style.
  if (current_name == nullptr) {
    current_name = cplus_demangle_styles[0].name;
    current_demangling_style = cplus_demangle_styles[0].style;
    warning(_("`%s' style demangling chosen as the default."), current_name);
  }
  // Replaces the rejected text; set_demangling_style frees its copy right after this returns.
  current_demangling_style_string = current_name;
}

}  // namespace

void set_demangling_style(const char* style) {
  // Applied like the setting, which leaves the variable on a name of the style table.
  char* copy = xstrdup(style);
  current_demangling_style_string = copy;
  set_demangling_command(nullptr, 0, nullptr);
  xfree(copy);
}

// strchr also finds the terminating null, so 0 has to be ruled out first.
int is_cplus_marker(int c) { return c != 0 && strchr(cplus_markers, c) != nullptr; }

void _initialize_demangler() {
  int count = 0;
  while (cplus_demangle_styles[count].name != nullptr) count++;
  // The extra zeroed slot is the null that ends the list.
  demangling_style_names = static_cast<const char**>(xcalloc(count + 1, sizeof(char*)));
  for (int i = 0; i < count; i++) demangling_style_names[i] = xstrdup(cplus_demangle_styles[i].name);
  add_setshow_enum_cmd("demangle-style", class_support, demangling_style_names, &current_demangling_style_string,
                       _("Set the current C++ demangling style."), _("Show the current C++ demangling style."),
                       _("Use `set demangle-style' without arguments for a list of demangling styles."),
                       set_demangling_command, show_demangling_style_names, &setlist, &showlist);
  set_demangling_style("auto");
}
