// Helpers of the library's unit tests: scratch files, reading a file back, and catching
// what the error handler prints.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "zel/libzel/libzel.h"
#include "zel/zel.h"

namespace zel_test {

// A scratch directory removed with everything in it when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/zeltestXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0) perror("rm");
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void write_file(const std::string& name, const std::string& data) {
  FILE* f = fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

inline std::string read_file(const std::string& name) {
  std::string out;
  FILE* f = fopen(name.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

inline bool file_exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

// The contents of a section as a string of bytes.
inline std::string section_bytes(zel* file, zel_section* sec) {
  std::string out(sec->size, '\0');
  if (!zel_get_section_contents(file, sec, out.data(), 0, sec->size)) return "<error>";
  return out;
}

// Everything a read of an archive member returns, asking for far more than the member holds.
inline std::string member_bytes(zel* member) {
  std::string out(4096, '\0');
  if (zel_seek(member, 0, SEEK_SET) != 0) return "<seek failed>";
  out.resize(zel_bread(out.data(), static_cast<zel_size_type>(out.size()), member));
  return out;
}

// An error handler that appends each message, expanded printf-style (without the %A and
// %B of the default handler), to captured_messages().
inline std::string& captured_messages() {
  static std::string text;
  return text;
}
inline void capture_messages(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char buf[512];
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  captured_messages() += buf;
}

// A file being written in memory: made with zel_create from a template record of `target`,
// then made writable (`file` is null when either step fails). The contents buffer and its
// record are heap memory that closing the file leaves: free them with free_contents.
struct InMemoryFile {
  zel* tmpl;
  zel* file;
  InMemoryFile(const char* name, const char* target) : tmpl(_zel_new_zel()) {
    tmpl->target = zel_find_target(target, nullptr);
    file = zel_create(name, tmpl);
    if (file != nullptr && !zel_make_writable(file)) file = nullptr;
  }
  ~InMemoryFile() { _zel_delete_zel(tmpl); }
  InMemoryFile(const InMemoryFile&) = delete;
  InMemoryFile& operator=(const InMemoryFile&) = delete;
  static void free_contents(void* stream) {
    auto* bim = static_cast<zel_in_memory*>(stream);
    if (bim != nullptr) free(bim->buffer);
    free(bim);
  }
};

}  // namespace zel_test
