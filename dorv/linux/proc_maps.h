// Lines of /proc/PID/maps: "START-END PERMS OFFSET DEV INODE [NAME]", read a whole line
// at a time whatever its length.
#pragma once

#include <cstdio>
#include <string>

struct proc_mapping {
  unsigned long long start = 0;
  unsigned long long end = 0;
  std::string permissions;
  unsigned long long offset = 0;
  std::string device;
  unsigned long long inode = 0;
  // Empty for an anonymous mapping; may hold blanks and any other character but newline.
  std::string filename;
};

// Parses one line (without its newline); false when not even the start address is there.
bool parse_mapping(const std::string& line, proc_mapping* out);
// The next mapping of an open maps file; false at its end.
bool read_mapping(FILE* mapfile, proc_mapping* out);
// One whole line without its newline; false at the end of the file.
bool read_proc_line(FILE* file, std::string* line);
