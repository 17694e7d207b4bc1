// libFuzzer target: arbitrary text given to the script parser in each entry mode (the
// first byte chooses: linker script, MRI script, version script, dynamic list, --defsym,
// or the section walkers). Every bad input must end in a message: the fatal exit is made a
// C++ exception here. Inputs that name INCLUDE are skipped (they would open files of this
// machine). Built and run by bench/vinder_script_fuzz.
//
// In the walker mode the first two lines name the sections of two input files (a plain one
// and an archive member; "name/N" aligns a section to 2^N) and the rest is the body of an
// output section. Every wildcard statement must select with the walker it chose exactly
// what the general walker selects, and place its sections (within a walk phase, as in a
// link) as the general one does; a difference aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/placement.h"
#include "vinder/script/lexer.h"
#include "vinder/script/parser.h"
#include "vinder/script/tree.h"
#include "vinder/walkers.h"
#include "zel/flags.h"

namespace {

struct stop {};
[[noreturn]] void throw_stop() { throw stop{}; }

constexpr int walker_mode = 0;

bool parse(const std::string& text, int kind) {
  try {
    script_parse_memory(text.data(), text.size(), kind, "fuzz.ld");
    return true;
  } catch (const stop&) {
    script_state_reset();
    return false;
  }
}

// A scratch ELF file, made once.
std::string scratch_path() {
  char path[] = "/tmp/vinder-script-fuzz-XXXXXX";
  close(mkstemp(path));
  return path;
}

// The input files of one walker run, joined to the link; closed by the destructor.
struct inputs {
  std::vector<zel*> files;
  std::vector<std::string> paths;
  std::vector<lang_input_statement_type*> entries;
  zel* archive = nullptr;

  zel* new_file() {
    paths.push_back(scratch_path());
    zel* f = zel_openw(paths.back().c_str(), "elf32-i386");
    if (!f) std::abort();
    zel_set_format(f, zel_object);
    files.push_back(f);
    return f;
  }
  void add(const char* name, const std::string& line) {
    zel* f = new_file();
    std::istringstream words(line);
    std::string w;
    for (int n = 0; n < 64 && words >> w; ++n) {
      unsigned power = 0;
      if (size_t slash = w.rfind('/'); slash != std::string::npos && slash + 2 == w.size() &&
                                       w[slash + 1] >= '0' && w[slash + 1] <= '9') {
        power = w[slash + 1] - '0';
        w.resize(slash);
      }
      auto* name = static_cast<char*>(zel_alloc(f, w.size() + 1));
      if (!name) continue;
      std::memcpy(name, w.c_str(), w.size() + 1);
      zel_section* s =
          zel_make_section_anyway_with_flags(f, name, SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
      if (!s) continue;
      s->alignment_power = power;
      s->size = 4;
    }
    lang_input_statement_type* entry =
        lang_make_input_statement(name, lang_input_file_is_file_enum, nullptr, false);
    entry->the_zel = f;
    f->filename = entry->filename;
    f->user_data = entry;
    lang_statement_append(&file_chain, reinterpret_cast<lang_statement_union_type*>(entry),
                          &entry->next);
    entries.push_back(entry);
  }
  ~inputs() {
    for (zel* f : files) zel_close_all_done(f);
    for (const std::string& p : paths) unlink(p.c_str());
  }
};

void record(lang_wild_statement_type*, wildcard_list* spec, zel_section* s,
            lang_input_statement_type*, void* data) {
  auto* log = static_cast<std::string*>(data);
  *log += std::string(s->name) + "=" + (spec && spec->spec.name ? spec->spec.name : "-") + " ";
}

std::vector<lang_wild_statement_type*> wild_statements() {
  std::vector<lang_wild_statement_type*> out;
  for (lang_statement_union_type* s = statement_list.head; s; s = s->header.next)
    if (s->header.type == lang_output_section_statement_enum)
      for (lang_statement_union_type* c = s->output_section_statement.children.head; c;
           c = c->header.next)
        if (c->header.type == lang_wild_statement_enum) out.push_back(&c->wild_statement);
  return out;
}

// "name/file" of each input section the statements hold, statement by statement.
std::string placed(const std::vector<lang_wild_statement_type*>& ws) {
  std::string out;
  for (lang_wild_statement_type* w : ws) {
    for (lang_statement_union_type* c = w->children.head; c; c = c->header.next)
      if (c->header.type == lang_input_section_enum) {
        zel_section* s = c->input_section.section;
        out += std::string(s->name) + "/" + s->owner->filename + " ";
      }
    out += "| ";
  }
  return out;
}

// One parse and placement of the walker input; the general walker forced or not.
bool walk_once(const std::string& a, const std::string& b, const std::string& body, bool general,
               std::string* selected, std::string* placement) {
  lang_finish();
  lang_setup();
  script_state_reset();
  // A fresh output each time, as in a link: its sections' map lists name the inputs.
  static const std::string out_path = scratch_path();
  output_zel = zel_openw(out_path.c_str(), "elf32-i386");
  if (!output_zel) std::abort();
  zel_set_format(output_zel, zel_object);
  link_info.hash = zel_link_hash_table_create(output_zel);
  config.output_valid = true;
  inputs in;
  in.add("dir/a.o", a);
  in.add("m.o", b);
  zel* archive = in.new_file();
  archive->filename = "libx.a";
  in.entries[1]->the_zel->containing_archive = archive;
  bool ok = parse("SECTIONS { .out : { " + body + " } }", input_script);
  if (ok) {
    std::vector<lang_wild_statement_type*> ws = wild_statements();
    for (lang_wild_statement_type* w : ws) {
      if (general) w->walk_wild_section_handler = walk_general;
      for (lang_input_statement_type* f : in.entries) lang_walk_wildcard_file(w, f, record, selected);
      *selected += "| ";
    }
    try {
      if (general) {
        lang_map_inputs(statement_list.head, abs_output_section);
      } else {
        // As in a link, the chosen walkers place within a walk phase.
        lang_walk_phase phase;
        lang_map_inputs(statement_list.head, abs_output_section);
      }
      *placement = placed(ws);
    } catch (const stop&) {
      *placement = "stopped";
    }
  }
  lang_finish();
  lang_setup();
  script_state_reset();
  zel_link_hash_table_free(output_zel, link_info.hash);
  zel_close(output_zel);
  output_zel = nullptr;
  link_info.hash = nullptr;
  return ok;
}

void fuzz_walkers(const std::string& text) {
  size_t first = text.find('\n');
  if (first == std::string::npos) return;
  size_t second = text.find('\n', first + 1);
  if (second == std::string::npos) return;
  std::string a = text.substr(0, first), b = text.substr(first + 1, second - first - 1);
  std::string body = text.substr(second + 1);
  std::string selected[2], placement[2];
  bool ok[2];
  for (int general = 0; general < 2; ++general)
    ok[general] = walk_once(a, b, body, general, &selected[general], &placement[general]);
  if (ok[0] != ok[1] || selected[0] != selected[1] || placement[0] != placement[1]) {
    std::fprintf(stderr, "walkers differ:\n chosen:  %s\n         %s\n general: %s\n         %s\n",
                 selected[0].c_str(), placement[0].c_str(), selected[1].c_str(),
                 placement[1].c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool ready = false;
  if (!ready) {
    program_name = "vinder";
    link_fatal_hook = throw_stop;
    ready = true;
  }
  int kind = data[0] % 6;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (text.find("INCLUDE") != std::string::npos) return 0;
  if (kind == input_defsym && text.find('\0') != std::string::npos) return 0;
  if (kind == walker_mode) {
    if (text.find('\0') == std::string::npos) fuzz_walkers(text);
    return 0;
  }
  lang_finish();
  lang_setup();
  parse(text, kind);
  script_state_reset();
  return 0;
}
