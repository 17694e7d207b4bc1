// Writing the output.
#include "vinder/output.h"

void write_output() {}
void print_listings() {}
