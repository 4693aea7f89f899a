#pragma once

class AuthService;
class QWidget;

namespace standin {
class BackendStandin;
}

// The signed-in main window with a few recordings, signed in as an administrator against a
// local stand-in of the backend. With selected, the second recording is selected.
QWidget *makeMainWindow(bool selected);

// The shots' one signed-in session (Ada Lindqvist, an administrator, password "screens-only") and
// the stand-in it talks to, made on first use.
AuthService &signedInSession();
standin::BackendStandin &signedInStandin();
