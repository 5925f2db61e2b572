// LoadResourceCopy against a resource table with the stand-in image and an empty resource.
#include "resources/load_resource_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr std::uint32_t emptyResource = 140;  // raw data of 0 bytes, in this test's table only

TEST(LoadResourceCopy, MissingResourceGivesNullAndLeavesTheLengthAlone)
{
    std::uint32_t length = 0;
    EXPECT_EQ(LoadResourceCopy(999, length, resourceTypeRawData), nullptr);
    EXPECT_EQ(length, 0U);
    EXPECT_EQ(LoadResourceCopy(resourceApplicationImage, length, resourceTypeHtml), nullptr)
        << "the type is part of the address";
    EXPECT_EQ(length, 0U);
}

TEST(LoadResourceCopy, EmptyResourceGivesNullWithLengthZero)
{
    std::uint32_t length = 77;
    EXPECT_EQ(LoadResourceCopy(emptyResource, length, resourceTypeRawData), nullptr);
    EXPECT_EQ(length, 0U) << "written as soon as the resource is found";
}

TEST(LoadResourceCopy, ImageIsAPrivateHeapCopyOfTheShippedSize)
{
    std::uint32_t length = 0;
    std::uint8_t* image = LoadResourceCopy(resourceApplicationImage, length, resourceTypeRawData);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(length, 380'452U);
    EXPECT_EQ(image[0], 0xF0);
    EXPECT_EQ(image[length - 1], 0xF7);

    std::uint32_t again = 0;
    std::uint8_t* second = LoadResourceCopy(resourceApplicationImage, again, resourceTypeRawData);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, image) << "each call makes its own copy";
    image[0] = 0;  // writable, and the resource itself is untouched
    EXPECT_EQ(second[0], 0xF0);
    std::free(second);
    std::free(image);
}

}  // namespace
