// The screen install shows when its menu waits for the first key: the menu itself, run on the
// console model.
#pragma once

#include "tests/support/model_screens.h"

inline text_screen menu_screen()
{
    return install_screen_after({});
}
