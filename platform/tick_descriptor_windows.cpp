#include "platform/tick_descriptor.h"

namespace platform {

// No timer descriptors there: the owner's precise timer serves.
TickDescriptor::TickDescriptor() : fd(-1) {}

bool TickDescriptor::arm(std::int32_t) const
{
    return false;
}

void TickDescriptor::disarm() const {}

bool TickDescriptor::takeExpiry() const
{
    return false;
}

}  // namespace platform
