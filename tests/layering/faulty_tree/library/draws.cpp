#include <ncursesw/curses.h>

#include <cstdio>
