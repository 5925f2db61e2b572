#pragma once

#include <chrono>

// What the program's wake-up cycle costs on this machine with no transfer work: CPU (user +
// system) of the process per chunk. A second thread stands in for the port: it takes a chunk,
// waits its `wire` time and posts a notice to the event loop. The loop answers each notice as
// the window does, arming the tick timer for what is left of the `period` since the chunk went,
// and hands over the next chunk when the timer expires. Needs a QApplication.
[[nodiscard]] double NoticeTimerCycleCpuMicroseconds(std::chrono::microseconds wire,
                                                     std::chrono::milliseconds period, int chunks);
