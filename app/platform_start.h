#pragma once

#include "app/window_platforms.h"

// Qt's messages from here on. Until EndPlatformStart they are held back: a window platform
// that fails to start ends the program with the platforms' failure line and status 1, instead
// of Qt's abort; once one has started they are passed on, less Qt's account of those it tried
// before. Qt's warning at each use of its runtime folder outside a login session is left out
// throughout: Qt makes a private folder of its own then, and nothing of the program goes there.
// Where no session bus is named, none is started for the program either.
void BeginPlatformStart(WindowPlatforms platforms);

// Once the application object exists: the X server check's connection is let go here.
void EndPlatformStart();
