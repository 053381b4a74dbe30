#pragma once

// What the program sets on the application object before its main window
// exists: its name and version, and Qt's own dialogs in Chinese.
void setUpApplication();
