// "read", "open" and "close": reading tokens and managing the files the rules open.
//
// "open" adds an entry to the "fileio" router's file id list, "close" removes it; the list owns
// the streams. A file opened in mode "w" is written through a replacing stream (atomic_file.h),
// so it changes from its old contents to its new ones in one step when it is closed.
#pragma once

#include "engine/core/expression.h"

namespace dorva::io {

// "read" (letter u): one token from "stdin" (a line at a time) or from any served logical name.
void dvp_read(core::Value* result);
// "open" (letter i): file name, logical name [, mode "r" "r+" "w" "a"] → 1 or 0.
long open_command();
// "close" (letter i): one logical name, or every open file without an argument → 1 or 0.
long close_command();

}  // namespace dorva::io
