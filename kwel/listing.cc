#include "kwel/listing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kwel/config/obj_elf.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

enum edict_kind { EDICT_NONE, EDICT_SBTTL, EDICT_TITLE, EDICT_NOLIST, EDICT_LIST, EDICT_NOLIST_NEXT, EDICT_EJECT };

struct listing_entry {
  frag* f;
  uint32_t offset;  // where the line's bytes start in that frag
  const char* file;
  unsigned line;
  std::string contents;
  bool has_contents;
  std::string message;
  edict_kind edict;
  std::string edict_arg;
  const char* hll_file;  // the high-level source line the entry's code is for (-ah)
  unsigned hll_line;
  bool debugging;  // made in a debugging section (-ad)
};

// Names the high-level files are kept under (the entries point at them).
std::map<std::string, std::string> hll_names;

std::vector<listing_entry> entries;
std::map<const asm_symbol*, size_t> label_entries;
const char* listing_file_name = "";
int page_height = 60;
int page_width = 200;

bool listing_on() { return settings.listing_bits != 0; }

// Where each entry's bytes start, by frag.
std::map<const frag*, std::vector<std::pair<uint32_t, size_t>>> starts;

// Whether a later entry starts in the frag at or after `from`.
bool entry_starts(const frag* f, uint32_t from, size_t after, uint32_t* at) {
  auto it = starts.find(f);
  if (it == starts.end()) return false;
  for (auto [offset, index] : it->second) {
    if (index > after && offset >= from) {
      *at = offset;
      return true;
    }
  }
  return false;
}

// The bytes of an entry: from its start to where the next entry of the same section starts.
std::string line_bytes(size_t k, size_t limit, uint32_t* address, bool* any) {
  std::string hex;
  *any = false;
  const listing_entry& e = entries[k];
  for (frag* f = e.f; f; f = f->next) {
    uint32_t start = f == e.f ? e.offset : 0;
    uint32_t stop;
    bool stop_here = entry_starts(f, start, k, &stop);
    uint32_t end = stop_here ? std::min(stop, f->fixed_size) : f->fixed_size;
    std::vector<uint8_t> bytes(f->literal() + std::min(start, f->fixed_size), f->literal() + std::max(start, end));
    if (!stop_here && f->type == frag_fill)
      for (int32_t r = 0; r < f->offset && bytes.size() < limit; ++r)
        bytes.insert(bytes.end(), f->literal() + f->fixed_size, f->literal() + f->fixed_size + f->variable_size);
    for (uint8_t b : bytes) {
      if (!*any) *address = f->address + start;
      *any = true;
      if (hex.size() / 2 >= limit) return hex;
      char buf[3];
      snprintf(buf, sizeof buf, "%02X", b);
      hex += buf;
    }
    if (stop_here) break;
  }
  return hex;
}

struct printer {
  FILE* out;
  int page = 0;
  int lines_on_page = 0;
  bool eject_due = true;
  std::string title, subtitle;

  void check_page(size_t at) {
    // A height of 0 is no paper: no header, not even the first page's.
    if (page_height == 0) return;
    if (!eject_due && lines_on_page < page_height) return;
    // The title and subtitle come from the next entries.
    bool t = false, s = false;
    for (size_t k = at; k < entries.size() && k < at + 10; ++k) {
      if (entries[k].edict == EDICT_TITLE && !t) title = entries[k].edict_arg, t = true;
      if (entries[k].edict == EDICT_SBTTL && !s) subtitle = entries[k].edict_arg, s = true;
    }
    if (page > 0) fputc('\f', out);
    ++page;
    fprintf(out, "%s %s \t\t\tpage %d\n", "KWEL LISTING", listing_file_name, page);
    fprintf(out, "%s\n", title.c_str());
    fprintf(out, "%s\n", subtitle.c_str());
    lines_on_page = 3;
    eject_due = false;
  }

  void hll(size_t at, unsigned number, const char* file, const std::string& text) {
    check_page(at);
    fprintf(out, "%4u:%-13s **** %s\n", number, file, text.c_str());
    ++lines_on_page;
  }

  void line(size_t at, unsigned number, const std::string& text, const std::string* hex, uint32_t address,
            const std::string& message) {
    int first = settings.listing_lhs_width, cont = settings.listing_lhs_width2;
    check_page(at);
    std::string shown = text.substr(0, static_cast<size_t>(std::min(settings.listing_rhs_width, page_width)));
    if (!hex) {
      fprintf(out, "% 4d     %*s\t%s\n", number, first * 9, "", shown.c_str());
      ++lines_on_page;
    } else {
      if (error_count()) fprintf(out, "% 4d ???? ", number);
      else fprintf(out, "% 4d %04x ", number, address);
      size_t pos = 0;
      auto group = [&](int columns) {
        std::string col;
        while (pos < hex->size() && static_cast<int>(col.size()) + 2 <= columns) {
          col += hex->substr(pos, 2);
          pos += 2;
          if ((pos / 2) % 4 == 0) col += ' ';
        }
        return col;
      };
      std::string c = group(first * 9);
      fprintf(out, "%-*s\t%s\n", first * 9, c.c_str(), shown.c_str());
      ++lines_on_page;
      if (!message.empty()) {
        check_page(at);
        fprintf(out, "****  %s\n", message.c_str());
        ++lines_on_page;
      }
      for (int k = 0; k < settings.listing_cont_lines && pos < hex->size(); ++k) {
        check_page(at);
        std::string more = group(cont * 9 - 1);
        while (!more.empty() && more.back() == ' ') more.pop_back();
        fprintf(out, "% 4d      %s\n", number, more.c_str());
        ++lines_on_page;
      }
      return;
    }
    if (!message.empty()) {
      check_page(at);
      fprintf(out, "****  %s\n", message.c_str());
      ++lines_on_page;
    }
  }
};

std::map<std::string, std::vector<std::string>> source_lines;

const std::vector<std::string>& lines_of(const char* file) {
  auto it = source_lines.find(file);
  if (it != source_lines.end()) return it->second;
  std::vector<std::string>& v = source_lines[file];
  std::ifstream in(file);
  std::string l;
  while (std::getline(in, l)) {
    std::string clean;
    for (char c : l)
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') clean += c;
    v.push_back(clean);
  }
  return v;
}

}  // namespace

void listing_set_file(const char* name) { listing_file_name = *name ? name : "{standard input}"; }

void listing_newline(const char* text) {
  if (!listing_on() || now_seg == &zel_abs_section) return;
  const char* file;
  unsigned line;
  input_where(&file, &line);
  if (!file) return;
  if (!text && !entries.empty() && entries.back().file == file && entries.back().line == line) return;
  listing_entry e{};
  e.f = frag_now;
  e.offset = frag_now->fixed_size;
  e.file = file;
  e.line = line;
  if (text) {
    e.contents = text;
    e.has_contents = true;
  } else if (strcmp(file, "{standard input}") == 0) {
    char* end = statement_end(input_pointer, false);
    e.contents.assign(input_pointer, end);
    e.has_contents = true;
  }
  if ((settings.listing_bits & LISTING_NODEBUG) &&
      (strncmp(now_seg->name, ".debug", 6) == 0 || strncmp(now_seg->name, ".line", 5) == 0))
    e.debugging = true;
  if (!entries.empty()) {
    e.hll_file = entries.back().hll_file;
    e.hll_line = 0;
  }
  entries.push_back(e);
}

void listing_source_file(const char* name) {
  if (!listing_on() || entries.empty()) return;
  auto it = hll_names.emplace(name, name).first;
  entries.back().hll_file = it->second.c_str();
}

void listing_source_line(unsigned line) {
  if (listing_on() && !entries.empty()) entries.back().hll_line = line;
}

void listing_message(const char* prefix, const char* text) {
  if (!listing_on() || entries.empty()) return;
  entries.back().message = std::string(prefix) + " " + text;
}

void listing_label(asm_symbol* s) {
  if (listing_on() && !entries.empty()) label_entries[s] = entries.size() - 1;
}

static void set_edict(edict_kind kind, const std::string& arg = "") {
  if (!listing_on() || entries.empty()) return;
  entries.back().edict = kind;
  entries.back().edict_arg = arg;
}

void listing_eject(int) {
  set_edict(EDICT_EJECT);
  demand_empty_rest_of_line();
}
void listing_flags(int) { ignore_rest_of_line(); }
void listing_nopage(int) {
  page_height = 0;
  demand_empty_rest_of_line();
}

void listing_title(int subtitle) {
  skip_blank();
  bool quoted = *input_pointer == '"';
  if (quoted) ++input_pointer;
  std::string text;
  while (input_pointer < input_limit && *input_pointer != '\n' && !(quoted && *input_pointer == '"') &&
         !(!quoted && is_end_of_statement(*input_pointer)))
    text += *input_pointer++;
  if (quoted && *input_pointer == '"') ++input_pointer;
  else if (quoted) report_error("new line in title");
  set_edict(subtitle ? EDICT_SBTTL : EDICT_TITLE, text);
  demand_empty_rest_of_line();
}

void listing_psize(int width_only) {
  if (!width_only) {
    int32_t h = absolute_expression();
    if (h > 1000) {
      report_warning("strange paper height, set to no form");
      h = 0;
    }
    page_height = h;
    skip_blank();
    if (*input_pointer == ',') {
      ++input_pointer;
      page_width = absolute_expression();
    }
  } else {
    page_width = absolute_expression();
  }
  demand_empty_rest_of_line();
}

void listing_list(int on) {
  if (!listing_on() || entries.empty()) return;
  edict_kind& edict = entries.back().edict;
  switch (on) {
    case 1: edict = edict == EDICT_NOLIST || edict == EDICT_NOLIST_NEXT ? EDICT_NONE : EDICT_LIST; break;
    case 0: edict = edict == EDICT_LIST ? EDICT_NONE : EDICT_NOLIST; break;
    case 2: edict = EDICT_NOLIST_NEXT; break;
    default: kwel_abort();
  }
}

void s_list(int on) {
  listing_list(on);
  demand_empty_rest_of_line();
}

void listing_listing(const char* file_name) {
  if (!listing_on()) return;
  FILE* out = stdout;
  if (file_name) {
    out = fopen(file_name, "w");
    if (!out) {
      report_warning("can't open %s: %s", file_name, strerror(errno));
      out = stdout;
    }
  }
  if (settings.listing_bits & LISTING_NOFORM) page_height = 0;
  printer p{out};
  for (size_t k = 0; k < entries.size(); ++k) starts[entries[k].f].push_back({entries[k].offset, k});
  size_t limit = static_cast<size_t>(settings.listing_lhs_width + settings.listing_cont_lines * settings.listing_lhs_width2) * 9 / 2 + 8;
  if (settings.listing_bits & LISTING_LISTING) {
    std::map<const char*, unsigned> printed;
    std::map<const char*, unsigned> hll_printed;
    bool omit = settings.listing_bits & LISTING_NODEBUG;
    bool after_debugging = false;
    // Under -ad: the lines of debugging directives, and an empty line right after one.
    auto debugging_line = [&](const listing_entry& e, const std::string& text) {
      size_t p = text.find_first_not_of(" \t");
      bool empty = p == std::string::npos;
      bool is = e.debugging || (empty && after_debugging);
      if (!empty && text[p] == '.') {
        static const char* const words[] = {"def", "val", "scl", "line", "endef", "ln", "type",
                                            "size", "dim", "tag", "stabs", "stabn"};
        for (const char* w : words)
          if (text.compare(p + 1, strlen(w), w) == 0) is = true;
      }
      after_debugging = is;
      return is;
    };
    int show = 1;
    bool off_after = false;
    for (size_t k = 0; k < entries.size(); ++k) {
      listing_entry& e = entries[k];
      // A no-list-next line is itself listed; the lines after it are not.
      if (off_after) --show;
      off_after = e.edict == EDICT_NOLIST_NEXT;
      if (e.edict == EDICT_NOLIST) --show;
      if (e.edict == EDICT_LIST) ++show;
      if (e.edict == EDICT_EJECT) p.eject_due = true;
      uint32_t address = 0;
      bool any;
      std::string hex = line_bytes(k, limit, &address, &any);
      unsigned& done = printed[e.file];
      if (show <= 0 && e.edict != EDICT_LIST) {
        done = std::max(done, e.line);
        continue;
      }
      if ((settings.listing_bits & LISTING_HLL) && e.hll_file && e.hll_line) {
        // The high-level source up to the line this entry's code is for.
        const std::vector<std::string>& hll = lines_of(e.hll_file);
        unsigned& hll_done = hll_printed[e.hll_file];
        for (unsigned n = hll_done + 1; n <= e.hll_line && n <= hll.size(); ++n) p.hll(k, n, e.hll_file, hll[n - 1]);
        hll_done = std::max(hll_done, e.hll_line);
      }
      if (e.has_contents) {
        if (!(omit && debugging_line(e, e.contents))) p.line(k, e.line, e.contents, any ? &hex : nullptr, address, e.message);
        continue;
      }
      const std::vector<std::string>& src = lines_of(e.file);
      for (unsigned n = done + 1; n < e.line && n <= src.size(); ++n)
        if (!(omit && debugging_line(e, src[n - 1]))) p.line(k, n, src[n - 1], nullptr, 0, "");
      std::string text = e.line >= 1 && e.line <= src.size() ? src[e.line - 1] : "";
      if (!(omit && debugging_line(e, text))) p.line(k, e.line, text, any ? &hex : nullptr, address, e.message);
      done = std::max(done, e.line);
    }
  }
  if (settings.listing_bits & LISTING_SYMBOLS) {
    p.eject_due = true;
    p.check_page(entries.size());
    bool any = false;
    for (asm_symbol* s = symbol_root(); s; s = symbol_next(s)) {
      zel_section* sec = symbol_section_of(s);
      const char* name = symbol_name_of(s);
      if (!name || !*name || symbol_is_section_symbol(s) || strchr(name, '\001') || strchr(name, '\002')) continue;
      if (!(section_is_normal(sec) || sec == &zel_abs_section)) continue;
      if (!any) fputs("DEFINED SYMBOLS\n", out);
      any = true;
      auto it = label_entries.find(s);
      char value[16];
      snprintf(value, sizeof value, "%08lx", static_cast<unsigned long>(s->bsym->value));
      if (it != label_entries.end())
        fprintf(out, "%20s:%-5d  %s:%s %s\n", entries[it->second].file, entries[it->second].line, sec->name, value, name);
      else
        fprintf(out, "%33s:%s %s\n", sec->name, value, name);
    }
    if (!any) fputs("NO DEFINED SYMBOLS\n", out);
    fputc('\n', out);
    bool undefined = false;
    for (asm_symbol* s = symbol_root(); s; s = symbol_next(s)) {
      const char* name = symbol_name_of(s);
      if (!name || !*name || symbol_section_of(s) != &zel_und_section) continue;
      if (!undefined) fputs("UNDEFINED SYMBOLS\n", out);
      undefined = true;
      fprintf(out, "%s\n", name);
    }
    if (!undefined) fputs("NO UNDEFINED SYMBOLS\n", out);
  }
  if (out != stdout && fclose(out) != 0) report_warning("can't close %s: %s", file_name, strerror(errno));
}
