#pragma once

#include <chrono>
#include <cstdint>

// What one wake-up costs on this machine before the program does anything: CPU (user + system)
// of an idle event loop woken by a one-shot precise timer, re-armed `wakeUps` times at `period`.
// Needs a QApplication.
[[nodiscard]] double TimerWakeUpCpuMicroseconds(std::chrono::milliseconds period, int wakeUps);
