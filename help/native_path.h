#pragma once

#include "platform/files/path_buffer.h"

#include <QString>

#include <string>

// A path as the system's file calls take it: wide on Windows, the locale's bytes elsewhere.
[[nodiscard]] std::basic_string<PathChar> NativePath(const QString& path);

// And back.
[[nodiscard]] QString PathFromNative(const PathChar* path);
