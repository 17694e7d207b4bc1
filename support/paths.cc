#include "support/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

const char* lbasename(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int filename_cmp(const char* a, const char* b) { return strcmp(a, b); }

char* lrealpath(const char* path) {
  char buf[4096];
  if (realpath(path, buf)) return strdup(buf);
  return strdup(path);
}

namespace {

// Whether path names a regular file or a symbolic link, the files the removals take.
bool ordinary(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

}  // namespace

int unlink_if_ordinary(const char* path) { return ordinary(path) ? unlink(path) : 1; }

void add_execute_permission(const char* path, unsigned bits) {
  struct stat st;
  // Only a regular file takes them: an output may be a device or a pipe ("-o /dev/null"),
  // whose mode belongs to the system, not to the program that wrote through it.
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
  mode_t mask = umask(0);
  umask(mask);
  mode_t added = bits & 0111 & ~mask;
  if ((st.st_mode & added) != added) chmod(path, (st.st_mode & 0777) | added);
}

namespace {

// The removals started and not yet joined. A finished thread keeps its stack until it is
// joined, so those that are done are joined as new ones start (a long-running program
// writing many outputs would otherwise fill its address space with stacks), no more than
// kMostRunning are left running, and the rest are waited for when the program exits.
struct background_removals {
  static constexpr size_t kMostRunning = 8;
  struct removal {
    std::atomic<bool> done{false};
    std::thread thread;
  };
  std::vector<std::unique_ptr<removal>> running;
  // A forked child inherits the list but none of the threads: they are the parent's to
  // join, and joining (or even destroying) them here would act on threads that do not exist.
  pid_t owner = getpid();
  void forget_inherited() {
    if (owner == getpid()) return;
    // Each handle is overwritten by an empty one rather than destroyed: destroying or joining
    // it would act on the parent's thread.
    for (std::unique_ptr<removal>& r : running) new (&r->thread) std::thread();
    running.clear();
    owner = getpid();
  }
  void reap() {
    forget_inherited();
    std::erase_if(running, [](const std::unique_ptr<removal>& r) {
      if (!r->done.load(std::memory_order_acquire)) return false;
      r->thread.join();
      return true;
    });
    while (running.size() >= kMostRunning) {
      running.front()->thread.join();
      running.erase(running.begin());
    }
  }
  ~background_removals() {
    forget_inherited();
    for (std::unique_ptr<removal>& r : running) r->thread.join();
  }
};

background_removals& removals() {
  static background_removals r;
  return r;
}

}  // namespace

int unlink_if_ordinary_in_background(const char* path) {
  if (!ordinary(path)) return 1;
  static unsigned moved = 0;
  const char* base = lbasename(path);
  std::string aside = std::string(path, base) + "." + base + "." + std::to_string(getpid()) + "." +
                      std::to_string(++moved) + ".removed";
  background_removals& r = removals();
  if (renameat2(AT_FDCWD, path, AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
    return unlink(path);
  r.reap();
  try {
    r.running.reserve(r.running.size() + 1);  // so that a started thread is always kept
    auto removal = std::make_unique<background_removals::removal>();
    background_removals::removal* self = removal.get();
    removal->thread = std::thread([aside, self] {
      unlink(aside.c_str());
      self->done.store(true, std::memory_order_release);
    });
    r.running.push_back(std::move(removal));
  } catch (...) {  // no thread to be had: the removal is done here
    unlink(aside.c_str());
  }
  return 0;
}
