#pragma once

namespace platform {

// Tells the system, once at start, which program this is: on Windows the installer finds the
// running program by a named mutex it holds until it ends, and the taskbar groups its window
// under the program's AppUserModelID. Linux's package tools ask nothing of a running program.
#ifdef _WIN32
void announceProgramIdentity();
#else
inline void announceProgramIdentity() {}
#endif

}  // namespace platform
