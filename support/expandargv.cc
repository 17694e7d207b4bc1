// Response files: "@file" arguments replaced by the arguments the file holds.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/argv.h"
#include "support/xexit.h"
#include "support/xmalloc.h"

namespace {

// The whole file as a 0-terminated buffer from xmalloc, or null when it cannot be opened,
// sized or read. Only regular files count: the size a directory reports through a seek to
// its end is no length of data.
char* read_response_file(const char* name) {
  FILE* f = fopen(name, "r");
  if (!f) return nullptr;
  char* buf = nullptr;
  long size;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
    buf = static_cast<char*>(xmalloc(static_cast<size_t>(size) + 1));
    size_t got = fread(buf, 1, static_cast<size_t>(size), f);
    if (got < static_cast<size_t>(size) && ferror(f)) {
      free(buf);
      buf = nullptr;
    } else {
      buf[got] = '\0';
    }
  }
  fclose(f);
  return buf;
}

}  // namespace

void expandargv(int* argcp, char*** argvp) {
  char** argv = *argvp;
  int argc = *argcp;
  bool owned = false;  // argv is our copy, not the caller's
  // The nesting depth of each argument: 0 for the caller's, n for those read from the n-th
  // level of response files.
  std::vector<unsigned char> depth(static_cast<size_t>(argc > 0 ? argc : 0), 0);
  int files_read = 0;

  for (int i = 1; i < argc;) {
    const char* arg = argv[i];
    if (arg[0] != '@' || depth[i] >= ixo::response_file_depth ||
        files_read >= ixo::response_file_limit) {
      ++i;
      continue;
    }
    char* text = read_response_file(arg + 1);
    if (!text) {
      ++i;
      continue;
    }
    ++files_read;
    char** file_args = buildargv(text);
    free(text);
    if (!file_args) {
      fputs("\nout of memory\n", stderr);
      xexit(1);
    }
    if (!owned) {
      char** copy = dupargv(argv);
      if (!copy) {
        fputs("\nout of memory\n", stderr);
        xexit(1);
      }
      argv = copy;
      owned = true;
    }
    // The file's arguments end at the first empty one.
    int n = 0;
    while (file_args[n] && file_args[n][0]) ++n;
    for (int k = n; file_args[k]; ++k) free(file_args[k]);

    argv = static_cast<char**>(xrealloc(argv, (static_cast<size_t>(argc) + n + 1) * sizeof(char*)));
    free(argv[i]);
    // Move the arguments after the '@' one, with the terminating null, up (or down).
    memmove(argv + i + n, argv + i + 1, static_cast<size_t>(argc - i) * sizeof(char*));
    memcpy(argv + i, file_args, static_cast<size_t>(n) * sizeof(char*));
    free(file_args);
    unsigned char d = static_cast<unsigned char>(depth[i] + 1);
    depth.erase(depth.begin() + i);
    depth.insert(depth.begin() + i, static_cast<size_t>(n), d);
    argc += n - 1;
  }
  *argcp = argc;
  *argvp = argv;
}
