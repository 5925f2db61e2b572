#pragma once

#include <QPixmap>

#include <cstdint>

// An icon built into the executable; a null pixmap when it has none with that number.
QPixmap LoadResourceIcon(std::uint32_t number);
