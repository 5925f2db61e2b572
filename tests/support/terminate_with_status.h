#pragma once

// Prints the status as the last line, "@@EXIT N", and ends the process at once with it, past
// every destructor and exit handler: under wine the normal way out of a test can crash or hang
// after its result is already printed.
[[noreturn]] void terminateWithStatus(int status);
