#include "kwel/input.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kwel/cond.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/scrub.h"
#include "kwel/settings.h"
#include "support/xstring.h"

namespace {

// One input on the stack. The text starts with a newline (so that the byte before the
// first line ends a statement) and is followed by the string's NUL.
struct input_layer {
  std::string text;
  bool delivered = false;
  char* resume = nullptr;  // where the layer below goes on
  bool is_text = false;
  bool is_expansion = false;
  const char* physical_file = nullptr;
  unsigned physical_line = 0;
  const char* logical_file = nullptr;
  int logical_line = -1;
};

std::vector<std::unique_ptr<input_layer>> stack;
// Where the outermost input ended: messages after the last line name it.
const char* last_file = nullptr;
unsigned last_line = 0;
bool seen_a_file = false;
int expansion_level = 0;

input_layer* top() { return stack.empty() ? nullptr : stack.back().get(); }

bool read_stream(FILE* f, std::string* out) {
  char buf[32768];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return !ferror(f);
}

// Reads a whole source file into the layer's text, scrubbed unless switched off.
// A file that cannot be read is reported where it was asked for: at the including line,
// or without a place for a file named on the command line.
void load_file(input_layer* layer, const char* name, const char* from_file, unsigned from_line) {
  layer->text = "\n";
  std::string raw;
  const char* shown = *name ? name : "{standard input}";
  auto fail = [&](const char* format) {
    if (from_file) report_error_at(from_file, from_line, format, shown, strerror(errno));
    else report_error_unplaced(format, shown, strerror(errno));
  };
  FILE* f = *name ? fopen(name, "rb") : stdin;
  if (!f) {
    fail("can't open %s for reading: %s");
    return;
  }
  if (!read_stream(f, &raw)) fail("can't read from %s: %s");
  if (f != stdin && fclose(f) != 0) report_warning("can't close %s: %s", shown, strerror(errno));
  bool preprocess = !settings.no_preprocess;
  // A first line "#NO_APP" reads the file as it is; "#APP" scrubs it. Only the marker's
  // newline remains of that line.
  if (raw.size() > 1 && raw[0] == '#') {
    size_t eol = raw.find('\n');
    std::string_view first(raw.data() + 1, (eol == std::string::npos ? raw.size() : eol) - 1);
    auto marker = [&](std::string_view word) {
      return first.size() > word.size() && first.substr(0, word.size()) == word &&
             (first[word.size()] == ' ' || first[word.size()] == '\t' || first[word.size()] == '\r');
    };
    bool no_app = first == "NO_APP" || marker("NO_APP");
    bool app = first == "APP" || marker("APP");
    if ((no_app || app) && eol != std::string::npos) {
      preprocess = app;
      raw.erase(0, eol);
    }
  }
  if (preprocess) {
    layer->text += scrub_text(raw, layer->physical_file);
  } else {
    size_t last = raw.rfind('\n');
    if (last + 1 != raw.size()) {
      if (last == std::string::npos) last = static_cast<size_t>(-1);
      unsigned lines = static_cast<unsigned>(std::count(raw.begin(), raw.end(), '\n'));
      report_warning_at(layer->physical_file, lines, "partial line at end of file ignored");
      raw.resize(last + 1);
    }
    layer->text += raw;
  }
}

}  // namespace

void input_scrub_begin() {
  stack.clear();
  scrub_begin();
}

void input_scrub_end() { stack.clear(); }

char* input_scrub_new_file(const char* name) {
  const char* from_file = nullptr;
  unsigned from_line = 0;
  if (top()) input_where(&from_file, &from_line);
  auto layer = std::make_unique<input_layer>();
  layer->physical_file = *name ? notes_strdup(name) : "{standard input}";
  seen_a_file = true;
  input_layer* l = layer.get();
  stack.push_back(std::move(layer));
  load_file(l, name, from_file, from_line);
  return l->text.data() + 1;
}

char* input_scrub_include_file(const char* name, char* resume) {
  if (input_layer* t = top()) t->resume = resume;
  return input_scrub_new_file(name);
}

void input_scrub_include_sb(const std::string& text, char* resume, bool is_expansion) {
  if (expansion_level > 100) report_fatal("macros nested too deeply");
  ++expansion_level;
  input_layer* outer = top();
  if (outer) outer->resume = resume;
  auto layer = std::make_unique<input_layer>();
  layer->is_text = true;
  layer->is_expansion = is_expansion;
  if (outer) {
    layer->physical_file = outer->physical_file;
    layer->physical_line = outer->physical_line;
    layer->logical_file = outer->logical_file;
    layer->logical_line = outer->logical_line;
  }
  layer->text = "\n";
  if (!text.empty() && text[0] == '\n') layer->text.clear();
  layer->text += scrub_text(text);
  stack.push_back(std::move(layer));
}

char* input_scrub_next_buffer(char** start) {
  input_layer* t = top();
  if (!t) return nullptr;
  if (!t->delivered) {
    t->delivered = true;
    *start = t->text.data() + 1;
    return t->text.data() + t->text.size();
  }
  if (t->is_text) {
    if (t->is_expansion) cond_check_closed(expansion_level);
    --expansion_level;
  }
  if (stack.size() == 1) input_where(&last_file, &last_line);
  stack.pop_back();
  input_layer* outer = top();
  if (!outer) return nullptr;
  *start = outer->resume;
  return outer->text.data() + outer->text.size();
}

void input_scrub_close() {}

void input_where(const char** file, unsigned* line) {
  input_layer* t = top();
  if (!t) {
    *file = last_file;
    *line = last_line;
    return;
  }
  if (t->logical_file && t->logical_line >= 0) {
    *file = t->logical_file;
    *line = static_cast<unsigned>(t->logical_line);
  } else if (t->physical_file) {
    *file = t->physical_file;
    *line = t->physical_line;
  } else {
    *file = nullptr;
    *line = 0;
  }
}

void bump_line_counters() {
  input_layer* t = top();
  if (!t || t->is_text) return;
  ++t->physical_line;
  if (t->logical_line >= 0) ++t->logical_line;
}

int new_logical_line_flags(const char* name, int line, int flags) {
  input_layer* t = top();
  if (!t) return 0;
  switch (flags) {
    case 0: case 2: case 4: break;
    case 1:
      if (line != -1) kwel_abort();
      break;
    default: kwel_abort();
  }
  if (line >= 0) t->logical_line = line;
  else if (line == -1 && name && !*name && flags == 4) {
    t->logical_file = t->physical_file;
    t->logical_line = static_cast<int>(t->physical_line);
    return 0;
  }
  if (name && (!t->logical_file || strcmp(name, t->logical_file) != 0)) {
    t->logical_file = name;
    return 1;
  }
  return 0;
}

int new_logical_line(const char* name, int line) { return new_logical_line_flags(name, line, 0); }
bool input_seen_a_file() { return seen_a_file; }

const char* input_physical_file() {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (!(*it)->is_text) return (*it)->physical_file;
  return nullptr;
}

int macro_nesting_level() { return expansion_level; }
bool input_is_text() { return top() && top()->is_text; }
