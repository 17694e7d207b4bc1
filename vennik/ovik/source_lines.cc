// The source side of disassembly: the nearest line of each instruction, and the source
// files read whole into memory with an index of their line starts.
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/concat.h"
#include "support/xstring.h"
#include "vennik/ovik/ovik.h"
#include "vennik/ovik/source_lines.h"

namespace {

// Shows, for one address at a time, the function, file, line and source text that changed since
// the address before. A source file is read whole when its name first comes up, kept with the
// start of each line, and found again through `current`. What was last shown is remembered both
// globally and in each file's record, so a repeated line isn't printed again. The reset must run
// before each object, since `current` and the last function and line carry over otherwise.
constexpr unsigned kPrecedingContextLines = 5;

struct source_file {
  std::string name;   // as the debugging information gives it
  std::string path;   // as opened
  std::string text;
  std::vector<size_t> line_starts;  // one per line that ends in a line end
  unsigned last_line = 0;
  bool first = true;
};

// Every file read lives until the program ends; `current` finds those of the object
// being disassembled by name, and is emptied before each object.
std::vector<std::unique_ptr<source_file>> all_files;
std::unordered_map<std::string, source_file*> current;

std::string last_function;
bool have_last_function = false;
unsigned last_line_printed = ~0u;

source_file* read_source_text(const char* name, const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    return nullptr;
  }
  auto file = std::make_unique<source_file>();
  file->text.resize(static_cast<size_t>(st.st_size));
  size_t got = file->text.empty() ? 0 : fread(&file->text[0], 1, file->text.size(), f);
  fclose(f);
  if (got != file->text.size()) return nullptr;
  file->name = name;
  file->path = path;
  const std::string& t = file->text;
  size_t start = 0;
  // For "a\r\nb\nc" this records starts 0 and 3. The final "c" has no line end, so it gets no
  // entry and is not printed later. "\n\n" counts as two lines.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\n' && t[i] != '\r') continue;
    // A "\n\r" or "\r\n" pair ends one line.
    if (i + 1 < t.size() && (t[i + 1] == '\n' || t[i + 1] == '\r') && t[i + 1] != t[i]) ++i;
    file->line_starts.push_back(start);
    start = i + 1;
  }
  source_file* p = file.get();
  all_files.push_back(std::move(file));
  // The key is the name from the debugging information, not the opened path, so a file found
  // through an include directory is found directly next time.
  current.emplace(p->name, p);
  return p;
}

source_file* find_source(const char* name) {
  if (auto it = current.find(name); it != current.end()) return it->second;
  if (source_file* f = read_source_text(name, name)) return f;
  const char* base = strrchr(name, '/');
  base = base != nullptr ? base + 1 : name;
  for (unsigned i = 0; i < opt.include_path_count; ++i) {
    char* path = concat(opt.include_paths[i], "/", base, nullptr);
    source_file* f = read_source_text(name, path);
    free(path);
    if (f != nullptr) return f;
  }
  return nullptr;
}

void print_source_line(const source_file* f, unsigned line) {
  // Lines count from 1. A number past the index prints nothing, as when the source is shorter than
  // the debugging information says.
  if (line == 0 || line > f->line_starts.size()) return;
  size_t at = f->line_starts[line - 1];
  size_t end = at;
  while (end < f->text.size() && f->text[end] != '\n' && f->text[end] != '\r' &&
         f->text[end] != '\0')
    ++end;
  printf("%.*s\n", static_cast<int>(end - at), f->text.data() + at);
}

}  // namespace

void reset_source_interleave() {
  current.clear();
  last_function.clear();
  have_last_function = false;
  last_line_printed = ~0u;
}

void show_source_at(zel* file, zel_section* section, zel_vma offset) {
  const char* filename = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  if (!zel_find_nearest_line(file, section, syms, offset, &filename, &function, &line)) return;
  if (filename != nullptr && *filename == '\0') filename = nullptr;
  if (function != nullptr && *function == '\0') function = nullptr;
  // An address without a function name counts as no change, and the last function stays
  // remembered.
  bool function_changed =
      function != nullptr && (!have_last_function || last_function != function);

  if (opt.line_numbers) {
    if (function_changed) printf("%s():\n", function);
    if (line > 0 && line != last_line_printed)
      printf("%s:%u\n", filename != nullptr ? filename : "???", line);
  }

  if (opt.with_source && filename != nullptr && line > 0) {
    source_file* f = find_source(filename);
    if (f != nullptr && line != f->last_line) {
      unsigned l;
      if (opt.file_start_context && f->first) {
        l = 1;
      } else {
        l = line > kPrecedingContextLines ? line - kPrecedingContextLines : 1;
        if (f->last_line >= l && f->last_line <= line) l = f->last_line + 1;
      }
      for (; l <= line; ++l) print_source_line(f, l);
      f->last_line = line;
      f->first = false;
    }
  }

  if (function_changed) {
    last_function = function;
    have_last_function = true;
  }
  if (line > 0) last_line_printed = line;
}
