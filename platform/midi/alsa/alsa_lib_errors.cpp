#include "platform/midi/alsa/alsa_lib_errors.h"

#include "platform/debug_output.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>

namespace midi {
namespace {

// In alsa-lib's own form: "ALSA lib file:line:(function) message: reason".
void printAlsaLibError(const char* file, int line, const char* function, int err,
                       const char* format, ...)
{
    if (!platform::debugOutputWanted())
        return;
    // The port's thread may report at the same time as the owner's: one line each.
    flockfile(stderr);
    std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    if (err != 0)
        std::fprintf(stderr, ": %s", snd_strerror(err));
    std::fputc('\n', stderr);
    funlockfile(stderr);
}

}  // namespace

void routeAlsaLibErrors()
{
    static const int routed = snd_lib_error_set_handler(&printAlsaLibError);
    static_cast<void>(routed);
}

}  // namespace midi
