#include "tools/runner.h"
#include "tutor/knowledge/compiled_kb.h"
