#include "tools/kbc/network_dump.h"
#include "language/runner.h"
#include "tutor/knowledge/compiled_kb.h"
