// In-process tests of the linker's modules: fatal messages throw instead of ending the
// process, and each test starts from an empty statement tree and scanner.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/lexer.h"
#include "vinder/script/parser.h"
#include "vinder/script/tree.h"

namespace vinder_unit {

struct fatal_stop {};
[[noreturn]] inline void throw_on_fatal() { throw fatal_stop{}; }

// Collects what a function prints on a stream.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&buffer_, &size_)) {}
  ~MemoryStream() {
    fclose(stream_);
    free(buffer_);
  }
  FILE* get() { return stream_; }
  std::string text() {
    fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

class LinkerState : public ::testing::Test {
 protected:
  void SetUp() override {
    program_name = "vinder";
    config.output_valid = true;
    config.fatal_warnings = false;
    link_fatal_hook = throw_on_fatal;
    lang_finish();
    lang_setup();
    script_state_reset();
  }
  void TearDown() override { link_fatal_hook = nullptr; }

  // Parses text as the kind; false when a fatal message ended the parse.
  bool parse(const std::string& text, parser_input_kinds kind = input_script,
             const char* name = "test.ld") {
    try {
      script_parse_memory(text.data(), text.size(), kind, name);
      return true;
    } catch (const fatal_stop&) {
      script_state_reset();
      return false;
    }
  }
};

// The same with an output file open (ELF unless a test names another target) and its
// link hash table made.
class LinkerOutputState : public LinkerState {
 protected:
  virtual const char* output_target() const { return "elf32-i386"; }
  // A new empty file's path under /tmp.
  static std::string scratch_path() {
    char name[] = "/tmp/vinder-unit-XXXXXX";
    close(mkstemp(name));
    return name;
  }
  void SetUp() override {
    LinkerState::SetUp();
    path_ = scratch_path();
    output_zel = zel_openw(path_.c_str(), output_target());
    ASSERT_TRUE(output_zel);
    zel_set_format(output_zel, zel_object);
    link_info.hash = zel_link_hash_table_create(output_zel);
  }
  void TearDown() override {
    zel_link_hash_table_free(output_zel, link_info.hash);
    zel_close(output_zel);
    output_zel = nullptr;
    link_info.hash = nullptr;
    unlink(path_.c_str());
    LinkerState::TearDown();
  }
  std::string path_;
};

}  // namespace vinder_unit
