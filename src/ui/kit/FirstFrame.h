#pragma once

#include <functional>

class QWidget;

// Calls done once, after the window holding `window` has painted its first frame: queued behind
// the first exposure, whose painting reaches the screen before done runs. Nothing is called when
// the window goes first.
void afterFirstFrame(QWidget *window, std::function<void()> done);
