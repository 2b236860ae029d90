// Journey: Look (filled in by its own work).
#include "tests/journeys/Journey.h"
