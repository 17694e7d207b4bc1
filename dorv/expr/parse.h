// Evaluating expression texts for their number or address (the expression evaluator's
// entry points that the command framework and the symbol tables use).
#pragma once

#include "dorv/shell/defs.h"

LONGEST parse_and_eval_long(const char* exp);
CORE_ADDR parse_and_eval_address(const char* exp);
