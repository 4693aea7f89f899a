#pragma once

class AuthService;
class QWidget;

namespace standin {
class BackendStandin;
}

// The shots' one signed-in session (Ada Lindqvist, an administrator, password "screens-only") and
// the stand-in it talks to, made on first use.
AuthService &signedInSession();
standin::BackendStandin &signedInStandin();

// The signed-in main window, signed in as an administrator against a local stand-in of the
// backend.
enum class MainWindowShot {
    // A few recordings, the record screen.
    idle,
    // The record screen while a transcription runs.
    processing,
    // The second recording selected.
    selected,
    // A recording with a long German title and a long transcript selected.
    longTitle,
    // No recordings at all.
    empty,
    // The list of recordings unreadable at launch: the error alert names where it was kept.
    unreadableList,
};

QWidget *makeMainWindow(MainWindowShot shot);
// Opens the rate menu of the window's player bar.
void openRateMenu(QWidget *window);
// Nothing to open: the window's alert opens by itself. Taken from the screen, where it lies over
// the window.
void showAlert(QWidget *window);
