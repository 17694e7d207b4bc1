/*
 * Copies the rows of several option tables into one vector, replacing their separate terminators
 * with a single one.
 */
#include "support/long_options.h"

std::vector<option> join_long_options(std::initializer_list<const option*> tables) {
  std::vector<option> joined;
  for (const option* table : tables)
    for (const option* row = table; row->name; ++row) joined.push_back(*row);
  joined.push_back({nullptr, 0, nullptr, 0});
  return joined;
}
