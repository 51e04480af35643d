#include "io/text/scanner.h"
