// libFuzzer target for the assembler: each input is written to a file and assembled by the
// sanitizer-built program in a child process, with a time limit; a crash, a sanitizer
// report or a hang aborts the run so that libFuzzer keeps the input.
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char templ[] = "/tmp/as_fuzz_XXXXXX";
    return std::string(mkdtemp(templ));
  }();
  std::string src = dir + "/in.s", obj = dir + "/in.o";
  FILE* f = fopen(src.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", 1);
    dup2(devnull, 1);
    dup2(devnull, 2);
    alarm(10);
    setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=99", 1);
    setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=99", 1);
    execl(AS_PROGRAM, AS_PROGRAM, "-o", obj.c_str(), src.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) >= 2)) abort();
  return 0;
}
