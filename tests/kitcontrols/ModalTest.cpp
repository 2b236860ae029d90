#include "ControlsTestUtil.h"
