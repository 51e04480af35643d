#include "engine/core/memory_pool.h"
#include "io/text/router.h"
