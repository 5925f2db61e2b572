#pragma once

#include <QString>

#include <cstdint>

// A text from the executable's string table; empty when it has none with that number.
QString LoadResourceString(std::uint32_t number);
