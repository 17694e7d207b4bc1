// libFuzzer target: every display of skarv, with the DWARF displays and hex dumps, over
// one input file per run. Built and run by bench/skarv_fuzz.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vennik/skarv/displays.h"

namespace {

std::string input_path() {
  static std::string path = [] {
    char name[] = "/tmp/skarv-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!freopen("/dev/null", "w", stdout)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = input_path();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  // Two passes: the section view with every debug dump, then the dynamic view.
  const char* views[][8] = {{"skarv", "-a", "-W", "-w", "-x", "1", "-t", nullptr},
                            {"skarv", "-a", "-D", "-u", "-n", "-x", "3", nullptr}};
  for (auto& view : views) {
    std::vector<char*> argv;
    for (const char* a : view)
      if (a) argv.push_back(const_cast<char*>(a));
    argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    skarv::reset_displayer_options();
    skarv::displayer_main(static_cast<int>(argv.size()) - 1, argv.data());
  }
  return 0;
}
