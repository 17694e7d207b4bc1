// Every ELF file of this machine's 32-bit library directories, shown with -a: no crash,
// and no message that the file does not earn.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

// The regular files of a directory whose names match, in name order.
std::vector<std::string> files_in(const std::string& dir, bool archives) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool is_archive = name.size() > 2 && name.compare(name.size() - 2, 2, ".a") == 0;
    if (is_archive == archives && (archives || name.find(".so") != std::string::npos))
      out.push_back(path);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool is_elf(const std::string& path) { return read_file(path).compare(0, 4, "\177ELF") == 0; }

void sweep(const std::vector<std::string>& files) {
  ASSERT_FALSE(files.empty());
  std::vector<std::string> args = {"-a", "-W"};
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = run({.program = program_path("skarv"), .args = args, .timeout_seconds = 120});
  EXPECT_FALSE(r.signaled);
  // Linker scripts named like libraries are not ELF; nothing else may be reported.
  std::istringstream err(r.err);
  std::string line;
  while (std::getline(err, line))
    EXPECT_TRUE(line == "skarv: Error: Not an ELF file - it has the wrong magic bytes at the start" ||
                line.find(": Failed to read file header") != std::string::npos)
        << line;
  for (const std::string& f : files)
    if (is_elf(f)) EXPECT_NE(r.out.find("\nFile: " + f + "\n"), std::string::npos) << f;
}

TEST(SkarvSweep, SharedLibraries) {
  std::vector<std::string> files = files_in("/usr/lib/i386-linux-gnu", false);
  std::vector<std::string> more = files_in("/lib32", false);
  files.insert(files.end(), more.begin(), more.end());
  sweep(files);
}

TEST(SkarvSweep, StaticArchives) { sweep(files_in("/usr/lib/i386-linux-gnu", true)); }

}  // namespace
