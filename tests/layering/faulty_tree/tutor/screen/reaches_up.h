#include "tools/runner.h"
