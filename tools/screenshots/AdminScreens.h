#pragma once

#include "Screens.h"

// The admin panel and the edit-user sheet, loaded and refused.
std::vector<Screen> adminScreens();
