#pragma once

#include "Screens.h"

// The settings sheet with each outcome of its update check, and the setup wizard's steps.
std::vector<Screen> settingsScreens();
