#include <cstdio>
#include <ncursesw/curses.h>
