/*
 * Keeps a register of allocated parser stacks, so that those skipped by an exception can be freed
 * later, and turns parser messages into errors that quote the text at the last token.
 */
#include "dorv/expr/parser_stacks.h"

#include <cstring>
#include <set>

#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/text/utils.h"

namespace {

std::set<void*> live_stacks;

}  // namespace

void* parser_stack_alloc(size_t n) {
  void* p = xmalloc(n);
  live_stacks.insert(p);
  return p;
}

void parser_stack_free(void* p) {
  live_stacks.erase(p);
  xfree(p);
}

void parser_release_stacks() {
  for (void* p : live_stacks) xfree(p);
  live_stacks.clear();
}

void report_parse_error(const char* msg) {
  const char* what = msg == nullptr ? "error" : strcmp(msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
  if (prev_lexptr != nullptr) lexptr = prev_lexptr;
  error(_("A %s in expression, near `%s'."), what, lexptr);
}

void record_or_report_parse_error(std::string& pending, const char* msg) {
  if (msg != nullptr) {
    pending = msg;
    return;
  }
  std::string what;
  // Swapping empties pending before the error is thrown, so the message cannot surface again in a
  // later report.
  what.swap(pending);
  report_parse_error(what.empty() ? nullptr : what.c_str());
}
