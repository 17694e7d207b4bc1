// Expression parsing and evaluation as far as the command framework needs it: integer
// expressions for settings, "quit N" and conditions. The expression subsystem replaces
// this with the full parsers and evaluator.
#pragma once

#include "dorv/defs.h"

LONGEST parse_and_eval_long(const char* exp);
CORE_ADDR parse_and_eval_address(const char* exp);
