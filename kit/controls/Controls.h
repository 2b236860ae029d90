#pragma once
// The kit's standard control kinds in one include (tags registered by
// RegisterStandardControls: Label, Text, Button, Option, CheckBox, Edit, Progress, Slider,
// Combo, ListLabelElement, List, ScrollVerticalLayout, Menu, MenuElement).
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Label.h"
#include "kit/controls/List.h"
#include "kit/controls/Menu.h"
#include "kit/controls/Slider.h"
