// Writing the output: the statement tree turned into link orders, the final link, and
// the listings printed after it.
#pragma once

void write_output();
// --split-by-reloc and --split-by-file: cuts output sections whose link orders pass the
// limits into clones.
void split_output_sections();
void print_listings();
