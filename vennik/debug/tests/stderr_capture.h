// What a block of calls writes on standard error, for the tests of the model's messages.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

template <typename F>
std::string stderr_of(F f) {
  fflush(stderr);
  FILE* tmp = tmpfile();
  int saved = dup(fileno(stderr));
  dup2(fileno(tmp), fileno(stderr));
  f();
  fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  rewind(tmp);
  std::string out;
  for (int c; (c = fgetc(tmp)) != EOF;) out += static_cast<char>(c);
  fclose(tmp);
  return out;
}
