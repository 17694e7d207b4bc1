// Conditional assembly: the stack of open .if frames and whether input is being skipped.
#pragma once

void cond_init();
bool cond_ignoring_input();
// Reports the conditionals opened inside the given macro nesting level (-1: all).
void cond_check_closed(int level);
void cond_drop_macro_frames(int level);
