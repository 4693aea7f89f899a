#pragma once

#include "Screens.h"

// The sign-in screen, the sign-up sheet and the account sheet with its profile, password and
// legal sheets, empty and in use, with their success and error lines.
std::vector<Screen> accountScreens();
