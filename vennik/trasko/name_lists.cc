// The settings' lists: names and patterns of symbols, list files, section requests,
// symbol redefinitions (given one by one or in a file) and section flag names.
#include <fnmatch.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vennik/common/common.h"
#include "vennik/trasko/copier.h"

// Holds the state that option parsing fills and a copy later reads, and turns names, list files
// and flag words into entries of it. Symbol names go through add_name_to_list, singly or line by
// line from a file, and name_in_symbol_list tests a symbol against such a list. Requests and
// redefinitions are looked up before they are added, so a name gets one entry. A symbol list file
// that is empty or missing sets copier_status and parsing goes on; malformed redefinitions and
// unknown flag words end the run.
copier_settings settings;
int copier_status = 0;
std::vector<std::unique_ptr<section_request>> section_requests;
std::vector<symbol_redefinition> redefinitions;
std::vector<section_rename> section_renames;
std::vector<section_addition> section_additions;

namespace {

// The whole of a file named by an option, after its size check; empty (status 1) for
// an empty, missing or irregular file.
bool read_whole_file(const char* filename, std::string* text) {
  off_t size = regular_file_size(filename);
  if (size < 1) {
    copier_status = 1;
    return false;
  }
  FILE* f = fopen(filename, "r");
  if (f == nullptr) fatal_message("cannot open '%s': %s", filename, strerror(errno));
  text->resize(static_cast<size_t>(size));
  size_t got = fread(text->data(), 1, text->size(), f);
  if (got == 0 || ferror(f)) fatal_message("%s: fread failed", filename);
  // fread may deliver less than the size check promised, so the text is cut to what arrived.
  text->resize(got);
  fclose(f);
  // A NUL ends the text.
  text->resize(strlen(text->c_str()));
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void add_name_to_list(const char* name, name_list* list) { list->insert(list->begin(), name); }

// Without wildcard an entry must equal the name. With it, a leading '!' turns the pattern round:
// "!foo*" accepts "bar". One accepting entry is enough, so list order does not matter and a
// negated entry cannot overrule another.
bool name_in_symbol_list(const char* name, const name_list& list) {
  for (const std::string& entry : list) {
    if (!settings.wildcard) {
      if (entry == name) return true;
      continue;
    }
    const char* pattern = entry.c_str();
    bool negated = *pattern == '!';
    if (negated) ++pattern;
    bool matches = fnmatch(pattern, name, 0) == 0;
    if (matches != negated) return true;
  }
  return false;
}

void read_symbol_list_file(const char* filename, name_list* list) {
  std::string text;
  if (!read_whole_file(filename, &text)) return;
  int line_number = 0;
  for (size_t at = 0; at < text.size();) {
    ++line_number;
    size_t end = text.find_first_of("\n\r", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // "\n", "\r", "\n\r" and "\r\n" each end one line.
    at = end;
    if (at < text.size()) {
      char first = text[at++];
      // Only a different second character belongs to the same line end. In "\n\n" the second one
      // stays and ends an empty line of its own, which keeps line_number right for the warning
      // below.
      if (at < text.size() && (text[at] == '\n' || text[at] == '\r') && text[at] != first) ++at;
    }
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    size_t start = 0;
    while (start < line.size() && is_blank(line[start])) ++start;
    size_t name_end = start;
    while (name_end < line.size() && !is_blank(line[name_end])) ++name_end;
    size_t rest = name_end;
    while (rest < line.size() && is_blank(line[rest])) ++rest;
    if (rest < line.size())
      warn_message("%s:%d: Ignoring rubbish found on this line", filename, line_number);
    // Blank and comment-only lines leave name_end at start and add nothing. "foo bar" adds "foo"
    // after the warning.
    if (name_end > start) add_name_to_list(line.substr(start, name_end - start).c_str(), list);
  }
}

// The search before the insertion keeps one request per name, so several options can add to the
// same one. The vector holds pointers, so a returned request stays put when later ones are
// inserted before it.
section_request* find_section_request(const char* name, bool create) {
  for (const auto& request : section_requests)
    if (request->name == name) return request.get();
  if (!create) return nullptr;
  auto request = std::make_unique<section_request>();
  request->name = name;
  return section_requests.insert(section_requests.begin(), std::move(request))->get();
}

// Old names and new names must each be unique: a=b with a=c is refused, and so is a=c with b=c.
// `cause` is the option or file blamed in the message.
void add_symbol_redefinition(const char* cause, const char* old_name, const char* new_name) {
  for (const symbol_redefinition& r : redefinitions) {
    if (r.old_name == old_name)
      fatal_message("%s: Multiple redefinition of symbol \"%s\"", cause, old_name);
    if (r.new_name == new_name)
      fatal_message("%s: Symbol \"%s\" is target of more than one redefinition", cause, new_name);
  }
  redefinitions.push_back({old_name, new_name});
}

void read_redefinition_file(const char* filename) {
  FILE* f = fopen(filename, "r");
  if (f == nullptr)
    fatal_message("couldn't open symbol redefinition file %s (error: %s)", filename, strerror(errno));
  // EOF counts as an end of name too; otherwise the loops that collect names would not stop at the
  // end of the file.
  auto name_char = [](int c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\0' && c != '#' && c != EOF;
  };
  int line_number = 1;
  int c = getc(f);
  while (c != EOF) {
    std::string old_name, new_name;
    while (name_char(c)) {
      old_name += static_cast<char>(c);
      c = getc(f);
    }
    if (c == '#' && old_name.empty()) {
      // A comment line.
      while (c != EOF && c != '\n') c = getc(f);
    } else {
      while (is_blank(static_cast<char>(c))) c = getc(f);
      while (name_char(c)) {
        new_name += static_cast<char>(c);
        c = getc(f);
      }
      if (new_name.empty() && (c == '\n' || c == '\r' || c == '#' || c == EOF || old_name.empty()))
        fatal_message("%s:%d: missing new symbol name", filename, line_number);
      while (is_blank(static_cast<char>(c))) c = getc(f);
      if (c == '#')
        while (c != EOF && c != '\n' && c != '\r') c = getc(f);
      // A '\r' is stepped over but must be followed by '\n'. A pair on a last line without a
      // newline is refused as a premature end.
      if (c == '\r') c = getc(f);
      if (c == EOF) fatal_message("%s:%d: premature end of file", filename, line_number);
      if (c != '\n') fatal_message("%s:%d: garbage found at end of line", filename, line_number);
      if (!old_name.empty()) add_symbol_redefinition(filename, old_name.c_str(), new_name.c_str());
    }
    ++line_number;
    c = getc(f);
  }
  fclose(f);
}

uint32_t parse_section_flag_names(const char* text) {
  struct flag_name {
    const char* name;
    uint32_t flag;
  };
  // Order matters, because words may be shortened and the first fit wins: "r" means readonly, "ro"
  // means rom, and "co" means code while "con" is needed for contents.
  static const flag_name kFlags[] = {
      {"alloc", SEC_ALLOC},       {"load", SEC_LOAD},   {"noload", SEC_NEVER_LOAD},
      {"readonly", SEC_READONLY}, {"debug", SEC_DEBUGGING}, {"code", SEC_CODE},
      {"data", SEC_DATA},         {"rom", SEC_ROM},     {"share", SEC_SHARED},
      {"contents", SEC_HAS_CONTENTS},
  };
  uint32_t flags = 0;
  for (const char* word = text;;) {
    const char* comma = strchr(word, ',');
    size_t len = comma != nullptr ? static_cast<size_t>(comma - word) : strlen(word);
    bool found = false;
    for (const flag_name& f : kFlags) {
      if (len <= strlen(f.name) && strncasecmp(f.name, word, len) == 0) {
        flags |= f.flag;
        found = true;
        break;
      }
    }
    if (!found) {
      std::string bad(word, len);
      warn_message("unrecognized section flag `%s'", bad.c_str());
      fatal_message("supported flags: %s",
                    "alloc, load, noload, readonly, debug, code, data, rom, share, contents");
    }
    if (comma == nullptr) break;
    word = comma + 1;
  }
  return flags;
}
