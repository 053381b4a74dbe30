#pragma once

class QWidget;

// What the program sets on the application object before its main window
// exists: its name and version, and Qt's own dialogs in Chinese.
void setUpApplication();

// SIGTERM, SIGINT and SIGHUP (logout, shutdown) close `window` as the user
// closes it, so its settings are saved: an operation under way is cancelled
// first (one without Cancel runs to its end), open modal windows are closed
// once each (a question so closed is answered as with Escape), then the
// window closes. Lives as long as the window.
void closeOnTerminationSignals(QWidget *window);
