#pragma once

#include <cstdint>

// Resource types, numbered as the executable's resource table numbers them.
inline constexpr std::uint32_t resourceTypeRawData = 10;
inline constexpr std::uint32_t resourceTypeIconGroup = 14;
inline constexpr std::uint32_t resourceTypeHtml = 23;

// Resource numbers.
inline constexpr std::uint32_t resourceAboutTemplate = 100;
inline constexpr std::uint32_t resourceAboutMenuText = 101;
inline constexpr std::uint32_t resourceUpdaterTemplate = 102;
inline constexpr std::uint32_t resourceIcon = 128;
inline constexpr std::uint32_t resourceApplicationImage = 130;
inline constexpr std::uint32_t resourceInstructionsPage = 131;
inline constexpr std::uint32_t resourceLogo = 132;

// Copies a resource built into the executable into a buffer from malloc, owned by the caller.
// `length` is written with the resource's size as soon as it is found, so the result, not
// `length`, says whether a copy was made. Null when the resource is missing, empty or unreadable.
[[nodiscard]] std::uint8_t* LoadResourceCopy(std::uint32_t name, std::uint32_t& length,
                                             std::uint32_t type);
