// Runs a built program the way a user would and compares what it did with tables of
// expected results. Every whole-program test of the project goes through this file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ixo::test {

// What one run of a program did.
struct RunResult {
  std::string out;      // standard output
  std::string err;      // standard error
  int status = -1;      // exit status, or 128 + signal number when killed by a signal
  bool signaled = false;
  bool timed_out = false;
};

// How to run a program.
struct RunSpec {
  std::string program;                       // path, or a bare name under the build's bin/
  std::vector<std::string> args;             // argv[1..]
  std::map<std::string, std::string> env;    // added to (or replacing in) the environment
  std::vector<std::string> unset_env;        // removed from the environment
  std::string input;                         // standard input (closed after it is written)
  std::string cwd;                           // working directory; empty: the caller's
  int timeout_seconds = 60;
  std::string argv0;                         // argv[0] when not empty (default: program)
  unsigned long address_space_kb = 0;        // a limit on the address space, as ulimit -v
};

RunResult run(const RunSpec& spec);

// Path of a program built into the build's bin/ directory.
std::string program_path(const std::string& name);
// Path of a fixture compiled by the build.
std::string fixture_path(const std::string& name);

// A fresh directory removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file under the directory (making its parent directories) and returns its path.
  std::string write(const std::string& name, const std::string& contents, int mode = 0644) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);

// Runs `program` (argv[0] `name`, then `args`) in `dir` with no limit on core files and
// answers whether a signal ended it; the kernel's core file, if it wrote one, is dir/core.
bool run_to_core(const ScratchDir& dir, const std::string& program, const std::string& name,
                 const std::vector<std::string>& args = {});

// One row of a table of whole-program cases. In args, input and the expected texts,
// "{dir}" stands for the scratch directory and "{fixtures}" for the fixture directory.
struct ProgramCase {
  std::string name;
  std::vector<std::string> args;
  std::string expect_out;
  std::string expect_err;
  int expect_status = 0;
  std::string input;
  std::map<std::string, std::string> env;
};

std::string expand(const std::string& text, const ScratchDir& dir);

// How a table of cases is run: argv[0] when not the program's path (programs that begin
// their messages with their own name are run under that name), and files to put in each
// case's scratch directory before the run.
struct CaseOptions {
  std::string argv0;
  void (*prepare)(const ScratchDir&) = nullptr;
};

// Runs the program for each case in its own scratch directory (the current directory of
// the run) and checks standard output, standard error and exit status exactly; a case
// that expects a status below 128 must also not end by a signal or time out.
void expect_cases(const std::string& program, const std::vector<ProgramCase>& cases,
                  const CaseOptions& options = {});
void expect_case(const std::string& program, const ProgramCase& c, const ScratchDir& dir,
                 const CaseOptions& options = {});

}  // namespace ixo::test
