#pragma once

class QWidget;

// The signed-in main window with a few recordings, signed in as an administrator against a
// local stand-in of the backend. With selected, the second recording is selected.
QWidget *makeMainWindow(bool selected);
