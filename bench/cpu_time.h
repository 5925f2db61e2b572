#pragma once

#include <sys/resource.h>

#include <cstdint>

// CPU time (user + system) so far, of the whole process or of the calling thread.
inline std::uint64_t CpuMicroseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto micros = [](const timeval& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000 +
               static_cast<std::uint64_t>(time.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

inline std::uint64_t ProcessCpuMicroseconds()
{
    return CpuMicroseconds(RUSAGE_SELF);
}

inline std::uint64_t ThreadCpuMicroseconds()
{
    return CpuMicroseconds(RUSAGE_THREAD);
}

// The most memory the process has had resident so far.
inline long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
