// The macro history of a unit in .debug_macinfo, replayed into the macro table of the
// unit being built: files entered and left, definitions and undefinitions. Definition
// texts are split into name, parameters and replacement.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/macro/macrotab.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"

namespace {

// A macro file in progress: the table's record (null without tables) and its includer.
struct open_file {
  macro_source_file* file;
  int parent;  // index of the including file, -1 for the main file
};

std::string file_full_name(unsigned file, const line_header* lh, const char* comp_dir) {
  if (file >= 1 && file <= lh->file_names.size()) {
    const line_file_entry& fe = lh->file_names[file - 1];
    if (fe.name[0] == '/') return fe.name;
    const char* dir = fe.dir_index == 0 ? comp_dir
                      : fe.dir_index <= lh->include_dirs.size() ? lh->include_dirs[fe.dir_index - 1]
                                                               : nullptr;
    if (dir != nullptr) return std::string(dir) + "/" + fe.name;
    return fe.name;
  }
  complaint(symfile_complaints, _("bad file number in macro information (%d)"), static_cast<int>(file));
  char fake_name[80];
  snprintf(fake_name, sizeof fake_name, "<bad macro file number %d>", static_cast<int>(file));
  return fake_name;
}

void malformed(const char* body) {
  complaint(symfile_complaints, _("macro debug info contains a malformed macro definition:\n`%s'"), body);
}

void parse_macro_definition(macro_source_file* file, int line, const char* body) {
  const char* p = body;
  while (*p && *p != ' ' && *p != '(') p++;
  std::string name(body, p);
  if (*p == ' ' || *p == '\0') {
    const char* replacement;
    if (*p == ' ') {
      replacement = p + 1;
    } else {
      malformed(body);
      replacement = body + strlen(body);
    }
    macro_define_object(file, line, name.c_str(), replacement);
    return;
  }
  // A function-like macro.
  std::vector<std::string> argv;
  p++;
  auto skip_spaces = [&]() {
    if (*p == ' ') {
      complaint(symfile_complaints, _("macro definition contains spaces in formal argument list:\n`%s'"), body);
      while (*p == ' ') p++;
    }
  };
  skip_spaces();
  while (*p && *p != ')') {
    const char* arg_start = p;
    while (*p && *p != ',' && *p != ')' && *p != ' ') p++;
    if (p == arg_start || *p == '\0')
      malformed(body);
    else
      argv.emplace_back(arg_start, p);
    skip_spaces();
    if (*p == ',') {
      p++;
      skip_spaces();
    }
  }
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  if (*p == ')') {
    p++;
    if (*p == ' ') {
      macro_define_function(file, line, name.c_str(), static_cast<int>(args.size()), args.data(), p + 1);
    } else if (*p == '\0') {
      malformed(body);
      macro_define_function(file, line, name.c_str(), static_cast<int>(args.size()), args.data(), p);
    } else {
      malformed(body);
    }
  } else {
    malformed(body);
  }
}

}  // namespace

void dwarf_decode_macros(line_header* lh, uint32_t offset, const char* comp_dir, zel* file, dwarf2_cu* cu) {
  if (dwarf2_per_objfile->macinfo_buffer == nullptr) {
    complaint(symfile_complaints, _("missing .debug_macinfo section"));
    return;
  }
  auto runs_off = [] { complaint(symfile_complaints, _("macro info runs off end of `.debug_macinfo' section")); };
  if (offset >= dwarf2_per_objfile->macinfo_size) {
    runs_off();
    return;
  }
  const uint8_t* mac_ptr = dwarf2_per_objfile->macinfo_buffer + offset;
  const uint8_t* mac_end = dwarf2_per_objfile->macinfo_buffer + dwarf2_per_objfile->macinfo_size;
  std::vector<open_file> files;
  int current = -1;
  objfile* objfile = cu->objfile;
  for (;;) {
    if (mac_ptr >= mac_end) {
      runs_off();
      return;
    }
    unsigned macinfo_type = *mac_ptr++;
    if (macinfo_type == 0) return;
    unsigned bytes_read;
    switch (macinfo_type) {
      case DW_MACINFO_define:
      case DW_MACINFO_undef: {
        if (mac_ptr >= mac_end) return runs_off();
        int line = static_cast<int>(read_unsigned_leb128(file, mac_ptr, mac_end, &bytes_read));
        mac_ptr += bytes_read;
        if (mac_ptr >= mac_end || memchr(mac_ptr, 0, static_cast<size_t>(mac_end - mac_ptr)) == nullptr)
          return runs_off();
        const char* body = read_string(file, mac_ptr, mac_end, &bytes_read);
        mac_ptr += bytes_read;
        bool is_define = macinfo_type == DW_MACINFO_define;
        if (current < 0) {
          complaint(symfile_complaints, _("debug info gives macro %s outside of any file: %s"),
                    is_define ? _("definition") : _("undefinition"), body != nullptr ? body : "");
        } else if (body == nullptr) {
          // An empty entry defines nothing.
          malformed("");
        } else if (is_define) {
          parse_macro_definition(files[current].file, line, body);
        } else {
          macro_undef(files[current].file, line, body);
        }
        break;
      }
      case DW_MACINFO_start_file: {
        if (mac_ptr >= mac_end) return runs_off();
        int line = static_cast<int>(read_unsigned_leb128(file, mac_ptr, mac_end, &bytes_read));
        mac_ptr += bytes_read;
        if (mac_ptr >= mac_end) return runs_off();
        unsigned file_number = read_unsigned_leb128(file, mac_ptr, mac_end, &bytes_read);
        mac_ptr += bytes_read;
        std::string full_name = file_full_name(file_number, lh, comp_dir);
        if (pending_macros == nullptr) pending_macros = new_macro_table(&objfile->objfile_obstack, objfile->macro_cache);
        macro_source_file* f = current < 0 ? macro_set_main(pending_macros, full_name.c_str())
                                           : macro_include(files[current].file, line, full_name.c_str());
        files.push_back({f, current});
        current = static_cast<int>(files.size()) - 1;
        break;
      }
      case DW_MACINFO_end_file:
        if (current < 0) {
          complaint(symfile_complaints, _("macro debug info has an unmatched `close_file' directive"));
        } else {
          current = files[current].parent;
          if (current < 0) {
            // The main file closed: the unit's entries must end here.
            if (mac_ptr >= mac_end)
              runs_off();
            else if (*mac_ptr != 0)
              complaint(symfile_complaints, _("no terminating 0-type entry for macros in `.debug_macinfo' section"));
            return;
          }
        }
        break;
      case DW_MACINFO_vendor_ext:
        if (mac_ptr >= mac_end) return runs_off();
        read_unsigned_leb128(file, mac_ptr, mac_end, &bytes_read);
        mac_ptr += bytes_read;
        if (mac_ptr >= mac_end || memchr(mac_ptr, 0, static_cast<size_t>(mac_end - mac_ptr)) == nullptr)
          return runs_off();
        read_string(file, mac_ptr, mac_end, &bytes_read);
        mac_ptr += bytes_read;
        break;
      default:
        break;
    }
  }
}
