// The macro history of a unit in .debug_macinfo or .debug_macro, replayed into the macro
// table of the unit being built: files entered and left, definitions and undefinitions
// (and, in .debug_macro, parts shared between units). Definition texts are split into
// name, parameters and replacement.
#include <cstdint>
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

// File numbers and directory indexes count from 1 and directory 0 is the compilation directory, so
// file 2 with dir_index 1 takes file_names[1] and include_dirs[0]. A number outside the table
// still yields a made-up name, so start_file can open an entry and the later close_file finds its
// match.
std::string file_full_name(unsigned file, const line_header* lh, const char* comp_dir) {
  if (file >= 1 && file <= lh->file_names.size()) {
    const line_file_entry& fe = lh->file_names[file - 1];
    if (fe.name[0] == '/') return fe.name;
    const char* dir = fe.dir_index == 0 ? comp_dir
                      : fe.dir_index <= lh->include_dirs.size() ? lh->include_dirs[fe.dir_index - 1]
                                                               : nullptr;
    // dir is null here when dir_index lies beyond the include table.
    return path_in_directory(fe.name, dir);
  }
  complaint(symfile_complaints, _("bad file number in macro information (%d)"), static_cast<int>(file));
  char fake_name[80];
  snprintf(fake_name, sizeof fake_name, "<bad macro file number %d>", static_cast<int>(file));
  return fake_name;
}

// Reports only; each caller decides whether the macro is still defined afterwards.
void malformed(const char* body) {
  complaint(symfile_complaints, _("macro debug info contains a malformed macro definition:\n`%s'"), body);
}

// BODY is "NAME text" or "NAME(a,b) text". "MAX(a,b) a+b" gives the name MAX, the parameters a and
// b and the replacement "a+b"; "N 1" gives the name N and the replacement "1".
void parse_macro_definition(macro_source_file* file, int line, const char* body) {
  const char* p = body;
  while (*p && *p != ' ' && *p != '(') p++;
  std::string name(body, p);
  // The first character after the name settles the kind: "F (x)" stops at the space and is an
  // object-like macro whose replacement is "(x)".
  if (*p == ' ' || *p == '\0') {
    const char* replacement;
    if (*p == ' ') {
      replacement = p + 1;
    } else {
      malformed(body);
      // Without a space there is no replacement text, so the macro is defined as empty, by
      // pointing at the body's terminating zero.
      replacement = body + strlen(body);
    }
    macro_define_object(file, line, name.c_str(), replacement);
    return;
  }
  // A function-like macro.
  std::vector<std::string> argv;
  p++;
  // Works on the outer p by reference. Spaces are reported but tolerated, so "F( a )" still yields
  // the parameter a.
  auto skip_spaces = [&]() {
    if (*p == ' ') {
      complaint(symfile_complaints, _("macro definition contains spaces in formal argument list:\n`%s'"), body);
      while (*p == ' ') p++;
    }
  };
  skip_spaces();
  // One parameter per pass. The loop always moves on: either characters of a name are taken, or p
  // stands on a comma that is stepped over below.
  while (*p && *p != ')') {
    const char* arg_start = p;
    while (*p && *p != ',' && *p != ')' && *p != ' ') p++;
    // An empty name, as in "F(,a)", or a list cut short by the end of the text is reported and
    // adds no parameter.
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
  // These pointers refer into the strings of argv, so they are gathered once argv is complete; a
  // later emplace_back could move the strings and leave the pointers dangling.
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  if (*p == ')') {
    p++;
    // One space must separate the list from the replacement. "F(x)" with nothing after it is
    // reported and defined as empty, while "F(x)y" is reported and not defined.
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

// The files and definitions of a unit's history as it is replayed, for both formats.
struct macro_replay {
  line_header* lh;
  const char* comp_dir;
  objfile* objfile;
  // Entries stay after their file closes, so parent indexes remain valid. A main file that
  // includes a.h and then b.h gives the parents -1, 0, 0, while current goes 0, 1, 0, 2, 0.
  std::vector<open_file> files;
  // Index into files of the innermost open file, or -1 when none is open.
  int current = -1;

  void definition(int line, const char* body, bool is_define) {
    // Without an open file there is no record to attach the entry to, so it is reported and
    // dropped.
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
  }

  void start_file(int line, unsigned file_number) {
    std::string full_name = file_full_name(file_number, lh, comp_dir);
    // The table is made at the first file entry, so a unit that opens no file creates none.
    if (pending_macros == nullptr) pending_macros = new_macro_table(&objfile->objfile_obstack, objfile->macro_cache);
    macro_source_file* f = current < 0 ? macro_set_main(pending_macros, full_name.c_str())
                                       : macro_include(files[current].file, line, full_name.c_str());
    // The includer is the file current before this entry, so it must be stored before current
    // moves on.
    files.push_back({f, current});
    current = static_cast<int>(files.size()) - 1;
  }

  // False when the main file closed: the unit's entries end there.
  bool end_file() {
    if (current < 0) {
      complaint(symfile_complaints, _("macro debug info has an unmatched `close_file' directive"));
      // A stray close is reported and passed over; true lets the caller go on reading.
      return true;
    }
    current = files[current].parent;
    return current >= 0;
  }
};

// How deep units imported into one another are followed.
constexpr int kMaxImportDepth = 16;

// A reader of a unit's part of .debug_macro and the parts it imports. Every read stays
// inside the section; what it cannot read ends the unit's entries with a complaint.
struct macro_section_reader {
  zel* file;
  // Shared with imported units, so that their entries act on the same open files.
  macro_replay& replay;
  const uint8_t* begin = dwarf2_per_objfile->macro_buffer;
  const uint8_t* end = dwarf2_per_objfile->macro_buffer + dwarf2_per_objfile->macro_size;

  // Returns false so that a failed check can report and give up in one return statement.
  static bool runs_off() {
    complaint(symfile_complaints, _("macro info runs off end of `.debug_macro' section"));
    return false;
  }

  // Moves the caller's p past the number: the bytes 0x80 0x01 give 128 and advance p by two.
  bool uleb(const uint8_t*& p, uint32_t* value) {
    if (p >= end) return runs_off();
    unsigned bytes_read;
    *value = read_unsigned_leb128(file, p, end, &bytes_read);
    p += bytes_read;
    return p <= end || runs_off();
  }

  bool offset(const uint8_t*& p, unsigned offset_size, uint32_t* value) {
    if (static_cast<size_t>(end - p) < offset_size) return runs_off();
    uint64_t v = offset_size == 8 ? read_8_bytes(file, p, end) : read_4_bytes(file, p, end);
    p += offset_size;
    // Offsets are kept in 32 bits, so an 8-byte value such as 0x100000000 is refused rather than
    // cut to 0.
    if (v > UINT32_MAX) return runs_off();
    *value = static_cast<uint32_t>(v);
    return true;
  }

  bool string(const uint8_t*& p, const char** body) {
    // The terminating zero must be found inside the section before read_string looks for it.
    if (p >= end || memchr(p, 0, static_cast<size_t>(end - p)) == nullptr) return runs_off();
    unsigned bytes_read;
    *body = read_string(file, p, end, &bytes_read);
    p += bytes_read;
    return true;
  }

  // A string of .debug_str at OFFSET.
  static bool indirect_string(uint32_t offset, const char** body) {
    const uint8_t* strings = dwarf2_per_objfile->str_buffer;
    uint32_t size = dwarf2_per_objfile->str_size;
    // The offset is compared first, so that size - offset cannot wrap in the memchr call.
    if (strings == nullptr || offset >= size || memchr(strings + offset, 0, size - offset) == nullptr) {
      complaint(symfile_complaints, _("macro string offset 0x%x is outside `.debug_str'"), offset);
      return false;
    }
    *body = reinterpret_cast<const char*>(strings + offset);
    // An empty string becomes null, which definition() reports as an entry without a body.
    if (**body == '\0') *body = nullptr;
    return true;
  }

  // Skips an operand of FORM, for an entry that the unit's operand table describes.
  bool skip_form(const uint8_t*& p, unsigned form, unsigned offset_size) {
    uint32_t n;
    switch (form) {
      case DW_FORM_flag:
      case DW_FORM_data1: n = 1; break;
      case DW_FORM_data2: n = 2; break;
      case DW_FORM_data4: n = 4; break;
      case DW_FORM_data8: n = 8; break;
      case DW_FORM_strp:
      case DW_FORM_sec_offset:
        // The operand is the offset itself; what it refers to is not read.
        n = offset_size;
        break;
      case DW_FORM_udata:
      // Signed and unsigned numbers both end at the first byte without its high bit, so one reader
      // can pass over either.
      case DW_FORM_sdata: return uleb(p, &n);
      case DW_FORM_string: {
        const char* ignored;
        return string(p, &ignored);
      }
      case DW_FORM_block:
        // The length comes first and the bytes it counts are skipped below.
        if (!uleb(p, &n)) return false;
        break;
      case DW_FORM_block1:
        if (p >= end) return runs_off();
        n = *p++;
        break;
      default:
        complaint(symfile_complaints, _("invalid form 0x%x in `.debug_macro' section"), form);
        return false;
    }
    if (static_cast<size_t>(end - p) < n) return runs_off();
    p += n;
    return true;
  }

  // Replays the unit at offset AT. False means that reading failed, and it ends the importing
  // units as well; true lets an importer carry on after its import entry.
  bool unit(uint32_t at, int depth) {
    // Three bytes are the least a header takes: two of version and one of flags.
    if (at >= static_cast<uint32_t>(end - begin) || end - (begin + at) < 3) return runs_off();
    const uint8_t* p = begin + at;
    unsigned version = read_2_bytes(file, p, end);
    unsigned flags = p[2];
    p += 3;
    if (version != 4 && version != 5) {
      complaint(symfile_complaints, _("unrecognized version %u in `.debug_macro' section"), version);
      return false;
    }
    // Bit 0 of the flags selects 8-byte offsets, bit 1 announces an offset that is stepped over,
    // and bit 2 an operand table. Flags of 3 thus make a header of 3 + 8 = 11 bytes with no table.
    unsigned offset_size = (flags & 1) != 0 ? 8 : 4;
    uint32_t ignored;
    if ((flags & 2) != 0 && !offset(p, offset_size, &ignored)) return false;
    // Operand forms of the entries the unit declares, by entry number.
    std::vector<std::pair<const uint8_t*, uint32_t>> operands(256, {nullptr, 0});
    if ((flags & 4) != 0) {
      if (p >= end) return runs_off();
      unsigned count = *p++;
      for (unsigned i = 0; i < count; i++) {
        if (p >= end) return runs_off();
        unsigned opcode = *p++;
        uint32_t nforms;
        if (!uleb(p, &nforms)) return false;
        if (static_cast<size_t>(end - p) < nforms) return runs_off();
        // Keeps a pointer to the form bytes in the section, not a copy. An entry declared with no
        // forms still gets a non-null pointer, which tells it from an undeclared one.
        operands[opcode] = {p, nforms};
        p += nforms;
      }
    }
    for (;;) {
      if (p >= end) return runs_off();
      unsigned opcode = *p++;
      uint32_t line, number;
      const char* body = nullptr;
      switch (opcode) {
        case 0: return true;
        case DW_MACRO_define:
        case DW_MACRO_undef:
          if (!uleb(p, &line) || !string(p, &body)) return false;
          replay.definition(static_cast<int>(line), body, opcode == DW_MACRO_define);
          break;
        case DW_MACRO_define_strp:
        case DW_MACRO_undef_strp:
          if (!uleb(p, &line) || !offset(p, offset_size, &number) || !indirect_string(number, &body)) return false;
          replay.definition(static_cast<int>(line), body, opcode == DW_MACRO_define_strp);
          break;
        case DW_MACRO_start_file:
          if (!uleb(p, &line) || !uleb(p, &number)) return false;
          replay.start_file(static_cast<int>(line), number);
          break;
        case DW_MACRO_end_file:
          if (!replay.end_file()) return true;
          break;
        case DW_MACRO_import:
          if (!offset(p, offset_size, &number)) return false;
          // Without this limit, a unit that imports itself would recurse without end.
          if (depth >= kMaxImportDepth) {
            complaint(symfile_complaints, _("macro units imported deeper than %d in `.debug_macro' section"),
                      kMaxImportDepth);
            return false;
          }
          // The imported unit reads its own header, and so has its own offset size and operand
          // table. Its definitions land in the file open at the import.
          if (!unit(number, depth + 1)) return false;
          break;
        default: {
          const auto& [forms, nforms] = operands[opcode];
          if (forms == nullptr) {
            complaint(symfile_complaints, _("unrecognized entry 0x%x in `.debug_macro' section"), opcode);
            return false;
          }
          // Each form is one byte; skipping the operands in order brings p to the next entry.
          for (uint32_t i = 0; i < nforms; i++)
            if (!skip_form(p, forms[i], offset_size)) return false;
          break;
        }
      }
    }
  }
};

}  // namespace

void dwarf_decode_macro_section(line_header* lh, uint32_t offset, const char* comp_dir, zel* file, dwarf2_cu* cu) {
  if (dwarf2_per_objfile->macro_buffer == nullptr) {
    complaint(symfile_complaints, _("missing .debug_macro section"));
    return;
  }
  macro_replay replay{lh, comp_dir, cu->objfile};
  macro_section_reader reader{file, replay};
  // The result is not needed: failures have already been reported, and what was replayed before
  // one stays in the macro table.
  reader.unit(offset, 0);
}

void dwarf_decode_macros(line_header* lh, uint32_t offset, const char* comp_dir, zel* file, dwarf2_cu* cu) {
  if (dwarf2_per_objfile->macinfo_buffer == nullptr) {
    complaint(symfile_complaints, _("missing .debug_macinfo section"));
    return;
  }
  auto runs_off = [] { complaint(symfile_complaints, _("macro info runs off end of `.debug_macinfo' section")); };
  // Checked before the offset is added to the buffer, so mac_ptr starts inside the section.
  if (offset >= dwarf2_per_objfile->macinfo_size) {
    runs_off();
    return;
  }
  const uint8_t* mac_ptr = dwarf2_per_objfile->macinfo_buffer + offset;
  const uint8_t* mac_end = dwarf2_per_objfile->macinfo_buffer + dwarf2_per_objfile->macinfo_size;
  macro_replay replay{lh, comp_dir, cu->objfile};
  auto unterminated = [] {
    complaint(symfile_complaints, _("no terminating 0-type entry for macros in `.debug_macinfo' section"));
  };
  // clang writes its predefined and command-line macros after the main file's end, at
  // line 0 of no file, and ends the unit with its 0 entry after them: they are passed
  // over. A unit that runs on into a start of file is one whose 0 entry is missing, and
  // the entries are another unit's.
  bool after_main = false;
  for (;;) {
    if (mac_ptr >= mac_end) {
      runs_off();
      return;
    }
    unsigned macinfo_type = *mac_ptr++;
    if (macinfo_type == 0) return;
    if (after_main && macinfo_type == DW_MACINFO_start_file) return unterminated();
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
        // The operands are consumed even when the entry is passed over, since mac_ptr must reach
        // the next type byte.
        if (!after_main) replay.definition(line, body, macinfo_type == DW_MACINFO_define);
        break;
      }
      case DW_MACINFO_start_file: {
        if (mac_ptr >= mac_end) return runs_off();
        int line = static_cast<int>(read_unsigned_leb128(file, mac_ptr, mac_end, &bytes_read));
        mac_ptr += bytes_read;
        if (mac_ptr >= mac_end) return runs_off();
        unsigned file_number = read_unsigned_leb128(file, mac_ptr, mac_end, &bytes_read);
        mac_ptr += bytes_read;
        replay.start_file(line, file_number);
        break;
      }
      case DW_MACINFO_end_file:
        // The main file has closed. The next byte is peeked at, not consumed: a start of file
        // there means the 0 entry is absent, while anything else is left to the loop, with
        // definitions ignored from here on.
        if (!replay.end_file()) {
          if (mac_ptr >= mac_end) return runs_off();
          if (*mac_ptr == DW_MACINFO_start_file) return unterminated();
          after_main = true;
        }
        break;
      case DW_MACINFO_vendor_ext:
        if (mac_ptr >= mac_end) return runs_off();
        // The number and the string are read just to move past them.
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
