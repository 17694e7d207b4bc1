// Annotated source (-A): every source file of the selected entries, copied with a
// 16-character margin holding each line's execution count, then the most executed
// lines and a summary of the file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kalvo/kalvo.h"

namespace {

constexpr int kMarginWidth = 16;

// Counters of the file being annotated, and the count carried from line to line (-x),
// which lives for the whole run.
long num_executable_lines;
long num_lines_executed;
unsigned long last_count_seen;
bool first_annotated_file = true;

using annotator = void (*)(char* buf, int width, int line_num, void* arg);

// Copies the source to the output, calling annote for the margin of each line. Returns the open
// output, which the caller closes unless it is stdout, or null after printing a message. The
// source is tried under its own name, then under each search directory, then by base name there:
// "src/a.c" with directory "lib" gives "src/a.c", "lib/src/a.c", "lib/a.c".
FILE* annotate_source(profile_source_file* sf, int width, annotator annote, void* arg) {
  std::vector<std::string> candidates;
  candidates.push_back(sf->name);
  if (sf->name[0] != '/')
    for (search_list_elem* dir = src_search_list.head; dir != nullptr; dir = dir->next)
      candidates.push_back(std::string(dir->path) + "/" + sf->name);
  if (strchr(sf->name, '/') != nullptr)
    for (search_list_elem* dir = src_search_list.head; dir != nullptr; dir = dir->next)
      candidates.push_back(std::string(dir->path) + "/" + base_name_of(sf->name));

  FILE* source = nullptr;
  int last_errno = ENOENT;
  for (const std::string& name : candidates) {
    if (debugging(SRCDEBUG))
      printf("[annotate_source]: looking for %s, trying %s\n", sf->name, name.c_str());
    source = fopen(name.c_str(), "r");
    if (source != nullptr) break;
    // Only the failure of the last candidate decides which message is printed.
    last_errno = errno;
  }
  if (source == nullptr) {
    if (last_errno == ENOENT)
      fprintf(stderr, "%s: could not locate `%s'\n", settings.whoami, sf->name);
    else
      fprintf(stderr, "%s: %s\n", sf->name, strerror(last_errno));
    return nullptr;
  }

  FILE* out = stdout;
  if (settings.separate_files) {
    std::string name = std::string(base_name_of(sf->name)) + "-ann";
    out = fopen(name.c_str(), "w");
    if (out == nullptr) {
      fprintf(stderr, "%s: %s\n", name.c_str(), strerror(errno));
      fclose(source);
      return nullptr;
    }
  }
  if (out == stdout) {
    // A blank line separates files on stdout, so the first one gets none.
    if (!first_annotated_file) fputc('\n', out);
    first_annotated_file = false;
    begin_output_section();
    fprintf(out, "*** File %s:\n", sf->name);
  }

  // One more than the width, for the terminating null the annotator writes.
  std::vector<char> margin(width + 1);
  int line_num = 1;
  // The margin is written when the first character of a line arrives, not after a newline, so a
  // file ending in a newline gets no stray margin at its end. The flag outlives the buffer, so a
  // line split between two reads gets one margin.
  bool at_line_start = true;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, source)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (at_line_start) {
        annote(margin.data(), width, line_num++, arg);
        fputs(margin.data(), out);
        at_line_start = false;
      }
      fputc(buf[i], out);
      if (buf[i] == '\n') at_line_start = true;
    }
  }
  fclose(source);
  return out;
}

// Fills buf with width characters and a null. The counts are joined with commas and pushed to the
// right against the text: 12 and 7 give "12,7 -> " after eight spaces. Lines with no entry stay
// blank and are not counted as executable.
void annotate_line_with_count(char* buf, int width, int line_num, void* arg) {
  auto* sf = static_cast<profile_source_file*>(arg);
  const profile_symbol* b = line_num <= sf->lines ? sf->line_table[line_num - 1] : nullptr;
  memset(buf, ' ', width);
  buf[width] = '\0';
  if (b == nullptr) return;

  ++num_executable_lines;
  std::string text;
  bool counted = false;
  unsigned long line_count = 0;
  // No count printed yet; the largest value stands in so that a first count of 0 is not taken for
  // a repeat.
  unsigned long last_print = ULONG_MAX;
  auto number = [](unsigned long v) { return std::to_string(v); };

  if (b->is_function) {
    text = number(b->calls);
    last_count_seen = last_print = line_count = b->calls;
    counted = true;
  } else if (settings.all_lines && b->block_addr[0] != 0 && b->block_addr[0] > b->addr) {
    // The entry starts before its first block, so the code up to there continues the block before
    // it and shows the count carried from an earlier line.
    text = number(last_count_seen);
    last_print = line_count = last_count_seen;
    counted = true;
  }
  // Blocks fill the slots from the front, and address 0 ends them. line_count sums everything on
  // the line, including counts that are not printed below.
  for (int i = 0; i < kBlockSlots && b->block_addr[i] != 0; ++i) {
    last_count_seen = b->block_count[i];
    line_count = (counted ? line_count : 0) + b->block_count[i];
    counted = true;
    // With all lines shown, a count equal to the one just printed is dropped from the text: calls
    // 3 and blocks 3 and 5 give "3,5", while line_count is 11.
    if (settings.all_lines && b->block_count[i] == last_print) continue;
    if (!text.empty()) text += ',';
    text += number(b->block_count[i]);
    last_print = b->block_count[i];
  }
  if (settings.all_lines && text.empty()) {
    text = number(last_count_seen);
    line_count = last_count_seen;
    counted = true;
  }
  if (!counted) return;

  ++num_lines_executed;
  // The sum is compared, not each count: 2 and 3 pass a minimum of 5 and print as "2,3", but a
  // minimum of 6 gives "#####".
  if (line_count < settings.min_count) text = "#####";
  text += " -> ";
  size_t len = text.size();
  // Text too long for the margin keeps its beginning and loses its end, arrow included.
  if (len >= static_cast<size_t>(width))
    memcpy(buf, text.data(), width);
  else
    memcpy(buf + width - len, text.data(), len);
}

// Highest count first, equal counts by line number, and empty slots after every entry. Two empty
// slots compare as equal, which the sort needs for a consistent order.
bool top_lines_order(const profile_symbol* l, const profile_symbol* r) {
  if ((l == nullptr) != (r == nullptr)) return r == nullptr;
  if (l == nullptr) return false;
  if (l->calls != r->calls) return l->calls > r->calls;
  return l->line < r->line;
}

}  // namespace

// Works in passes over the symbols and files: find the highest selected line of each file,
// allocate a table of that size, fill it, then print. The first and third passes must select
// alike, or a line could index past its table.
void print_annotated_source() {
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym)
    if (sym->source != nullptr && symbol_selected(INCL_ANNO, EXCL_ANNO, sym->addr) &&
        sym->line > sym->source->lines)
      sym->source->lines = sym->line;

  for (profile_source_file* sf = first_src_file; sf != nullptr; sf = sf->next)
    if (sf->lines > 0) sf->line_table = new profile_symbol*[sf->lines]();

  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    if (sym->source == nullptr || sym->source->lines <= 0 || sym->line <= 0 ||
        !symbol_selected(INCL_ANNO, EXCL_ANNO, sym->addr))
      continue;
    profile_source_file* sf = sym->source;
    sf->calls += sym->calls;
    // Line numbers start at 1 and slots at 0. The reference lets the cases below replace the entry
    // in place.
    profile_symbol*& slot = sf->line_table[sym->line - 1];
    if (slot == nullptr) {
      slot = sym;
    } else if (slot->addr != 0) {
      // Several entries of one line: a merged copy carries their summed calls.
      auto* merged = new profile_symbol(*slot);
      // Address 0 marks the copy as merged, so a third entry for the line adds to it instead of
      // copying again. The symbol table's own entry keeps its count.
      merged->addr = 0;
      merged->calls = slot->calls + sym->calls;
      slot = merged;
    } else {
      slot->calls += sym->calls;
    }
  }

  for (profile_source_file* sf = first_src_file; sf != nullptr; sf = sf->next) {
    if (sf->lines == 0 || (settings.hide_zeros && sf->calls == 0)) continue;
    // These start afresh for each file, since the annotator adds to them while the source is
    // copied and the summary below reads them.
    num_executable_lines = num_lines_executed = 0;
    FILE* out = annotate_source(sf, kMarginWidth, annotate_line_with_count, sf);
    if (out == nullptr) continue;
    if (settings.table_length > 0) {
      fprintf(out, "\n\nTop %d Lines:\n\n     Line      Count\n\n", settings.table_length);
      // Sorted as a copy, leaving the table in line order.
      std::vector<profile_symbol*> lines(sf->line_table, sf->line_table + sf->lines);
      std::stable_sort(lines.begin(), lines.end(), top_lines_order);
      for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(settings.table_length); ++i) {
        // The order puts zero counts and empty slots last, so the first one ends the list, which
        // may be shorter than its heading says.
        if (lines[i] == nullptr || lines[i]->calls == 0) break;
        fprintf(out, "%9d %10lu\n", lines[i]->line, static_cast<unsigned long>(lines[i]->calls));
      }
    }
    // The annotator reads the table through sf, so it can go only once the source has been copied
    // and the top lines printed.
    delete[] sf->line_table;
    sf->line_table = nullptr;
    fprintf(out, "\nExecution Summary:\n\n");
    fprintf(out, "%9ld   Executable lines in this file\n", num_executable_lines);
    fprintf(out, "%9ld   Lines executed\n", num_lines_executed);
    fprintf(out, "%9.2f   Percent of the file executed\n",
            num_executable_lines > 0 ? 100.0 * num_lines_executed / num_executable_lines : 100.0);
    fprintf(out, "\n%9lu   Total number of line executions\n", static_cast<unsigned long>(sf->calls));
    fprintf(out, "%9.2f   Average executions per line\n",
            num_executable_lines > 0 ? static_cast<double>(sf->calls) / num_executable_lines : 0.0);
    if (out != stdout) fclose(out);
  }
}
