// The debugger's side of the target signal numbers: numbers typed by the user and the
// start-up check of the table.
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/signals/signals.h"
#include "dorv/shell/defs.h"

enum target_signal target_signal_from_command(int num) {
  if (num >= 1 && num <= 15) return static_cast<target_signal>(num);
  error(_("Only signals 1-15 are valid as numeric signals.\n"
          "Use \"info signals\" for a list of symbolic signals."));
}

void _initialize_signals() {
  // The end marker proves that no row was lost or added.
  if (std::strcmp(target_signal_to_string(TARGET_SIGNAL_LAST), "TARGET_SIGNAL_MAGIC") != 0)
    internal_error(__FILE__, __LINE__, "failed internal consistency check");
}
