// A target over an object file: its memory is the contents of the file's allocated
// sections at their addresses.
#pragma once

#include "dorv/target/target.h"

struct zel;

// A new target that owns FILE; target_close frees both.
target_ops* target_zel_reopen(zel* file);
// Adds an entry to TARG's section table for every allocated, non-empty section of FILE.
void build_target_sections_from_zel(target_ops* targ, zel* file);
