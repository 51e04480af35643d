// A program may use its own modules and every layer, not another program's.
#include "tools/kbc/code_generator.h"
#include "tools/lesson/lesson_course.h"
#include "language/rule_parser.h"
