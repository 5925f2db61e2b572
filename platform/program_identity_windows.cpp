#include "platform/program_identity.h"

#include <windows.h>

#include <shobjidl.h>

namespace platform {

void announceProgramIdentity()
{
    // The handle stays open until the process ends; Windows then removes the mutex.
    CreateMutexW(nullptr, FALSE, L"" UPDATER_PROGRAM_MUTEX);
    SetCurrentProcessExplicitAppUserModelID(L"" UPDATER_APP_ID);
}

}  // namespace platform
