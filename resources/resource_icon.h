#pragma once

#include <QIcon>

#include <cstdint>

// An icon built into the executable, with every size it is drawn at, so that each use takes
// the one that fits its pixels; a null icon when there is none with that number.
QIcon LoadResourceIcon(std::uint32_t number);
