#include "support/terminate_with_status.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

void terminateWithStatus(int status)
{
    std::printf("@@EXIT %d\n", status);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // TerminateProcess of the current process does not return.
    std::abort();
}
