// Input section matching.
#include "vinder/script/tree.h"

void lang_prepare_wild_statement(lang_wild_statement_type*) {}
bool lang_segment_override_cb(zel*, zel_section*, zel_section*, bool) { return false; }
void lang_register_loaded_file(lang_input_statement_type*) {}
