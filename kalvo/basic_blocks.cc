// The execution-count listing (-C): one line per selected table entry and one per
// counted basic block on it; and the source search list of -I and KALVO_PATH.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kalvo/kalvo.h"
#include "support/xstring.h"

search_list src_search_list = {nullptr, nullptr};

void append_search_path(search_list* list, const char* paths) {
  // Every piece between colons is a directory, an empty one included.
  std::string text(paths);
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    auto* elem = new search_list_elem{nullptr, xstrdup(piece.c_str())};
    if (list->tail != nullptr)
      list->tail->next = elem;
    else
      list->head = elem;
    list->tail = elem;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
}

namespace {

// -1, 0 or 1: by file and line when both entries have a source, then by address.
int compare_exec_order(const profile_symbol* l, const profile_symbol* r) {
  if (l->source != nullptr && r->source != nullptr) {
    int c = strcmp(l->source->name, r->source->name);
    if (c != 0) return c < 0 ? -1 : 1;
    if (l->line != r->line) return l->line < r->line ? -1 : 1;
  }
  if (l->addr != r->addr) return l->addr < r->addr ? -1 : 1;
  return 0;
}

// A merge sort that stays inside the array whatever the comparison answers (this one is
// not a strict order when entries with and without sources mix).
void merge_sort(std::vector<profile_symbol*>& v) {
  std::vector<profile_symbol*> tmp(v.size());
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = compare_exec_order(v[j], v[i]) < 0 ? v[j++] : v[i++];
      while (i < mid) tmp[k++] = v[i++];
      while (j < hi) tmp[k++] = v[j++];
    }
    v.swap(tmp);
  }
}

void print_count_line(const profile_symbol* sym, zel_vma addr, uint32_t count) {
  printf("%s:%d: (%s:0x%lx) %lu executions\n",
         sym->source != nullptr ? sym->source->name : "<unknown>", sym->line,
         sym->name != nullptr ? sym->name : "", static_cast<unsigned long>(addr),
         static_cast<unsigned long>(count));
}

}  // namespace

void print_block_execution_counts() {
  begin_output_section();
  std::vector<profile_symbol*> selected;
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym)
    if (symbol_selected(INCL_EXEC, EXCL_EXEC, sym->addr)) selected.push_back(sym);
  merge_sort(selected);
  for (const profile_symbol* sym : selected) {
    if (sym->calls > 0 || !settings.hide_zeros) print_count_line(sym, sym->addr, sym->calls);
    for (int i = 0; i < kBlockSlots && sym->block_addr[i] != 0; ++i)
      if (sym->block_count[i] > 0 || !settings.hide_zeros)
        print_count_line(sym, sym->block_addr[i], sym->block_count[i]);
  }
}
