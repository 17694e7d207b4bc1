/*
 * Passes the command line to vinder_main and returns its result as exit status.
 */
#include "vinder/driver.h"

int main(int argc, char** argv) { return vinder_main(argc, argv); }
