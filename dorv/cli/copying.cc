// "show copying" and "show warranty" (also under "info"): the debugger's licence, the MIT
// licence of the project, and its warranty disclaimer.
#include "dorv/cli/command.h"
#include "dorv/shell/defs.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"

namespace {

// Holds the licence and warranty texts and registers commands that print them. Each text has one
// handler, registered under both "show" and "info", and both handlers pass through print_text,
// which allows an immediate interrupt during output. Registration appends to lists owned by the
// command module, so it must run after init_cmd_lists, which would otherwise discard the new
// entries.
const char kConditions[] =
    "MIT License\n"
    "\n"
    "Copyright (c) 2026 The Ixo developers\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n";

const char kWarranty[] =
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

// Immediate quitting is on while the text prints, so an interrupt stops it at once.
void print_text(const char* text) {
  // A count rather than a flag, so if a caller already had immediate quitting on, the decrement
  // below leaves it on.
  immediate_quit++;
  puts_filtered(text);
  immediate_quit--;
}

// The argument text and from_tty are ignored, so anything typed after the command name has no
// effect.
void show_copying_command(char*, int) { print_text(kConditions); }
void show_warranty_command(char*, int) { print_text(kWarranty); }

}  // namespace

// The show entries name showlist explicitly, while add_info supplies infolist itself. These are
// four separate records sharing two functions, so removing or redefining "info copying" leaves
// "show copying" as it was.
void _initialize_copying() {
  add_cmd("copying", no_class, show_copying_command, _("Conditions for redistributing copies of DORV."),
          &showlist);
  add_cmd("warranty", no_class, show_warranty_command, _("Various kinds of warranty you do not have."),
          &showlist);
  add_info("copying", show_copying_command, _("Conditions for redistributing copies of DORV."));
  add_info("warranty", show_warranty_command, _("Various kinds of warranty you do not have."));
}
