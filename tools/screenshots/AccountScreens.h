#pragma once

#include "Screens.h"

// The sign-in screen and the sign-up sheet, empty and in use.
std::vector<Screen> accountScreens();
