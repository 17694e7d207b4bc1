// Rules that rewrite the source paths recorded by the compiler ("set substitute-path").
#pragma once

struct substitute_path_rule {
  char* from;
  char* to;
  substitute_path_rule* next;
};

extern substitute_path_rule* substitute_path_rules;
