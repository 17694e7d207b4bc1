/*
 * Makes uniquely named files: a directory is picked once, a template is built on it, and its six X
 * characters are rewritten until an exclusive open succeeds. create_temp_file goes through
 * ixo::open_temp_file, which passes the suffix length on so that make_unique_temp_file can find
 * the X's. The chosen directory and the seed outlive a call: later calls reuse the first and carry
 * on from the second.
 */
#include "support/temp_file.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/concat.h"
#include "support/xmalloc.h"

namespace {

char* temp_directory = nullptr;
uint64_t seed = 0;

const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int attempts = 62 * 62 * 62;  // 238328

bool usable_directory(const char* dir) {
  return dir && *dir && access(dir, R_OK | W_OK | X_OK) == 0;
}

}  // namespace

const char* choose_temp_directory(void) {
  if (temp_directory) return temp_directory;
  const char* candidates[] = {getenv("TMPDIR"), getenv("TMP"), getenv("TEMP"),
                              "/tmp",           "/var/tmp",    "/usr/tmp",
                              "/tmp"};
  const char* dir = ".";
  for (const char* c : candidates)
    if (usable_directory(c)) {
      dir = c;
      break;
    }
  temp_directory = concat(dir, "/", nullptr);
  return temp_directory;
}

int make_unique_temp_file(char* tmpl, int suffix_len) {
  size_t len = strlen(tmpl);
  if (suffix_len < 0 || len < static_cast<size_t>(suffix_len) + 6) return -1;
  // For "ccXXXXXX.s" with suffix_len 2 this is 10 - 2 - 6, so x points at index 2.
  char* x = tmpl + len - suffix_len - 6;
  if (memcmp(x, "XXXXXX", 6) != 0) return -1;

  struct timeval tv;
  gettimeofday(&tv, nullptr);
  seed += (static_cast<uint64_t>(static_cast<int64_t>(tv.tv_usec)) << 16) ^
          static_cast<uint64_t>(static_cast<int64_t>(tv.tv_sec)) ^
          static_cast<uint64_t>(static_cast<int64_t>(getpid()));

  for (int i = 0; i < attempts; ++i) {
    // The name is the seed in base 62, lowest digit first: 63 gives "bbaaaa".
    uint64_t v = seed;
    for (int k = 0; k < 6; ++k) {
      x[k] = alphabet[v % 62];
      v /= 62;
    }
    int fd = open(tmpl, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) return fd;
    // The steps of one call add up to at most 7777 * 238328, about 1.9e9, well below the 62^6
    // (about 5.7e10) possible names, so no name comes up twice.
    seed += 7777;
  }
  tmpl[0] = '\0';
  return -1;
}

int ixo::open_temp_file(const char* suffix, char** name) {
  if (!suffix) suffix = "";
  char* tmpl = concat(choose_temp_directory(), "ccXXXXXX", suffix, nullptr);
  int fd = make_unique_temp_file(tmpl, static_cast<int>(strlen(suffix)));
  if (fd < 0) {
    free(tmpl);
    return -1;
  }
  *name = tmpl;
  return fd;
}

char* create_temp_file(const char* suffix) {
  char* name = nullptr;
  int fd = ixo::open_temp_file(suffix, &name);
  if (fd < 0 || close(fd) != 0) abort();
  return name;
}
