#include "engine/text/scanner.h"
