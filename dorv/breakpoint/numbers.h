// Breakpoint numbers in command arguments (get_number and the range walker are in
// breakpoint.h, since other modules use them).
#pragma once

struct bp_location;

// A number ended by white space, the end or TRAILER: 0 for anything that is not one.
int get_number_trailer(char** pp, int trailer);
// The location an "N.M" text names.
bp_location* find_location_by_number(char* number);
