// Linked into every suite: each test binary runs in a temporary home and XDG folders of its own
// from its first test to its last, and never reads or writes the user's.
#include "tests/support/BinaryTempHome.h"
