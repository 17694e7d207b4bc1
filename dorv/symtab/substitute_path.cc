// Source path substitution: the rule list and the rewriting of one path.
#include "dorv/symtab/substitute_path.h"

#include <cstring>
#include <string>

#include "dorv/symtab/source.h"
#include "dorv/utils.h"
#include "support/paths.h"

substitute_path_rule* substitute_path_rules;

namespace {

// A rule matches when the path begins with its "from" text and a slash or the end follows.
bool rule_matches(const substitute_path_rule* rule, const char* path) {
  size_t len = strlen(rule->from);
  if (strlen(path) < len) return false;
  std::string prefix(path, len);
  if (filename_cmp(prefix.c_str(), rule->from) != 0) return false;
  return path[len] == '\0' || path[len] == '/';
}

}  // namespace

char* rewrite_source_path(const char* path) {
  for (substitute_path_rule* rule = substitute_path_rules; rule != nullptr; rule = rule->next) {
    if (rule_matches(rule, path)) {
      std::string result = std::string(rule->to) + (path + strlen(rule->from));
      return xstrdup(result.c_str());
    }
  }
  return nullptr;
}
