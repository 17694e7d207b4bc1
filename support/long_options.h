// One getopt_long table from several: a program's options and the ones a part of it
// (a back end, a second mode of the same program) adds.
#pragma once

#include <getopt.h>

#include <initializer_list>
#include <vector>

// The rows of each table (each ends with a row whose name is null), in order, and the
// null row that ends the joined table.
std::vector<option> join_long_options(std::initializer_list<const option*> tables);
