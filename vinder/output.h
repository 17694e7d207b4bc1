// Writing the output: the statement tree turned into link orders, the final link, and
// the listings printed after it.
#pragma once

void write_output();
void print_listings();
