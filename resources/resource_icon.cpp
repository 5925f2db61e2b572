/*
 * Decodes an icon resource from a temporary copy, which is freed whether or not decoding succeeds.
 */
#include "resources/resource_icon.h"

#include "resources/load_resource_copy.h"

#include <cstdlib>

QPixmap LoadResourceIcon(std::uint32_t number)
{
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(number, length, resourceTypeIconGroup);
    QPixmap icon;
    if (copy != nullptr)
        icon.loadFromData(copy, length, "ICO");
    std::free(copy);
    return icon;
}
