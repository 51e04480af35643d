#include "tutor/screen/reaches_up.h"
#include "library/draws.h"
#include "engine/core/prints.h"
