#include <curses.h>

#include "tools/runner.h"
