// How deep an expression may nest: the walks over an expression (evaluation, printing)
// recurse once per level, and a long chain such as 1+1+...+1 nests as deep as it is long.
// Rather than a fixed count, which would be too strict for plain builds and too loose for
// instrumented ones with their larger frames, the walks stop while a safe part of the
// thread's stack is still free.
#include <pthread.h>

#include <cstdint>

#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"

namespace {

// Kept free below the deepest level a walk may reach: the error's own unwinding and the
// operations on values at the bottom level run in it.
constexpr uintptr_t kReserve = 1024 * 1024;

// The lowest address a walk may reach on this thread, or 0 when it is not known.
uintptr_t stack_floor() {
  static thread_local uintptr_t floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    void* low = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0 || size <= 2 * kReserve) return uintptr_t{0};
    return reinterpret_cast<uintptr_t>(low) + kReserve;
  }();
  return floor;
}

}  // namespace

void check_expression_nesting() {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t floor = stack_floor();
  if (floor != 0 && here < floor) error(_("Expression nests too deeply."));
}
