// The exit-time clean-up list: a chain of blocks of 32 functions, newest block first. The
// first block is static; later ones come from malloc.
#include <cstdlib>

#include "support/xexit.h"

namespace {

struct cleanup_block {
  cleanup_block* next;  // the older block
  int count;            // slots used, 0..32
  void (*fns[32])(void);
};

cleanup_block first_block;
cleanup_block* newest = &first_block;
bool hook_installed = false;

}  // namespace

int register_exit_cleanup(void (*fn)(void)) {
  if (newest->count == 32) {
    auto* b = static_cast<cleanup_block*>(malloc(sizeof(cleanup_block)));
    if (!b) return -1;
    b->next = newest;
    b->count = 0;
    newest = b;
  }
  if (!hook_installed) {
    hook_installed = true;
    // A hook set by hand before the list existed keeps running, as the oldest entry.
    if (_xexit_cleanup && _xexit_cleanup != run_exit_cleanups)
      newest->fns[newest->count++] = _xexit_cleanup;
    _xexit_cleanup = run_exit_cleanups;
  }
  newest->fns[newest->count++] = fn;
  return 0;
}

void run_exit_cleanups(void) {
  for (;;) {
    while (newest->count == 0 && newest != &first_block) {
      cleanup_block* old = newest;
      newest = old->next;
      free(old);
    }
    if (newest->count == 0) return;
    void (*fn)(void) = newest->fns[--newest->count];
    fn();
  }
}
