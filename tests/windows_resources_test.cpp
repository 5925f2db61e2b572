// The version record and icon that Windows reads from an executable's own resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The icon group is looked up by this number as an integer resource name, so the resource script
// has to give its icon the same number.
constexpr int iconNumber = 128;

// Reads the version record of the running executable: a null module handle names the process's own
// file. A failed read gives an empty vector, which the caller has to check for before querying the
// record.
std::vector<std::uint8_t> OwnVersionRecord()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_GT(length, 0U);
    // GetModuleFileNameW cuts a path that does not fit and returns the buffer's full size, so a
    // length below MAX_PATH shows that the path is whole.
    EXPECT_LT(length, static_cast<DWORD>(MAX_PATH));
    // A file without a version record has size 0; the vector is then empty and the read below is
    // skipped.
    std::vector<std::uint8_t> record(GetFileVersionInfoSizeW(path, nullptr));
    if (record.empty() ||
        !GetFileVersionInfoW(path, 0, static_cast<DWORD>(record.size()), record.data()))
        record.clear();
    return record;
}

// Looks up one string in the table for US English (0409) and Unicode (04B0). A record whose
// strings stand under another language or code page gives an empty result, as a missing name does.
std::wstring Text(std::vector<std::uint8_t>& record, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(record.data(), key.c_str(), &value, &length) || length == 0)
        return {};
    // The value points into the record itself; building the wstring copies the text up to its
    // terminating null.
    return static_cast<const wchar_t*>(value);
}

TEST(WindowsResources, VersionRecordNamesTheProgramAndFirmwareVersions)
{
    std::vector<std::uint8_t> record = OwnVersionRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(Text(record, L"FileVersion"), L"1.2");
    EXPECT_EQ(Text(record, L"ProductVersion"), L"f1.30");

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    // 2.0.0.0: the high word of the first half is the major number.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x0002'0000U);
    EXPECT_EQ(fixed->dwFileVersionLS, 0U);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x0002'0000U);
    EXPECT_EQ(fixed->dwProductVersionLS, 0U);
}

TEST(WindowsResources, IconHasEachSizeInFullColour)
{
    const HMODULE self = GetModuleHandleW(nullptr);
    // Type 14 is RT_GROUP_ICON, the directory that lists the images; the pixels themselves are
    // separate resources.
    HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(iconNumber), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr);
    // The group's directory: reserved, type 1 (icon), count, then one 14-byte entry per image:
    // width and height (0 for 256), colour count, reserved, planes, bits a pixel, ...
    const auto* directory =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(self, group)));
    ASSERT_NE(directory, nullptr);
    // The 16-bit fields are little-endian and are put together from single bytes, low byte first.
    EXPECT_EQ(directory[2] | directory[3] << 8, 1);
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    ASSERT_EQ(directory[4] | directory[5] << 8, static_cast<int>(std::size(sizes)));
    // The loop reads up to byte 6 + 14 * 6 = 90, so the size is asserted before any entry is
    // touched.
    ASSERT_GE(SizeofResource(self, group), 6U + 14U * std::size(sizes));
    for (std::size_t index = 0; index < std::size(sizes); ++index) {
        const std::uint8_t* entry = directory + 6 + 14 * index;
        // A byte cannot hold 256, so the directory stores 0 for it; the remainder gives 256 % 256
        // = 0 and leaves the smaller sizes as they are.
        EXPECT_EQ(entry[0], sizes[index] % 256) << index;
        EXPECT_EQ(entry[1], sizes[index] % 256) << index;
        EXPECT_EQ(entry[6] | entry[7] << 8, 32) << index;
    }
}

// Searches the manifest as plain text, so the spelling, the attribute order and the prefixes ws1
// and ws2 have to match exactly, not just the meaning of the XML.
TEST(WindowsResources, ManifestRunsAsInvokerOnWindows10WithLongPathsAtEachMonitorsDpi)
{
    // Windows applies only resource 1 of type 24 (RT_MANIFEST) of an executable.
    const HMODULE self = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(self, resource)));
    ASSERT_NE(text, nullptr);
    // A resource has no terminating null to rely on, so the string's length comes from
    // SizeofResource.
    const std::string manifest(text, SizeofResource(self, resource));
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker")"), std::string::npos);
    // The identifier of Windows 10 and 11.
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos);
    EXPECT_NE(manifest.find("<ws1:dpiAware>true/pm</ws1:dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find("<ws2:dpiAwareness>PerMonitorV2, PerMonitor</ws2:dpiAwareness>"),
              std::string::npos);
}

}  // namespace
