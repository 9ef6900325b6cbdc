// Names that CreateFileW can open however long the working folder is, under
// Wine (which has no MAX_PATH limit of its own: the names are checked as
// Windows needs them).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/long_names.h"

namespace velk {
namespace {

std::wstring drive_path(std::size_t length) { return L"C:\\" + std::wstring(length - 3, L'a'); }

TEST(LongNames, TheFullPathWithThePrefixFromMaxPathOn) {
  const std::wstring share = L"\\\\server\\share\\" + std::wstring(300, L'b');
  const std::wstring prefixed = L"\\\\?\\C:\\" + std::wstring(300, L'c');
  const struct {
    std::wstring name;
    std::wstring opened;
  } cases[] = {
      {drive_path(MAX_PATH - 1), drive_path(MAX_PATH - 1)},
      {drive_path(MAX_PATH), L"\\\\?\\" + drive_path(MAX_PATH)},
      {L"C:\\x\\..\\y\\.\\" + std::wstring(300, L'd'), L"\\\\?\\C:\\y\\" + std::wstring(300, L'd')},
      {share, L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'b')},
      {prefixed, prefixed},
      {L"C:/x/../y.txt", L"C:\\y.txt"},
      {L"NUL", L"\\\\.\\NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::filesystem::path(c.name).string()));
    EXPECT_EQ(windows::openable_name(c.name), c.opened);
  }
}

// In a working folder of 258 characters, the longest Windows allows, the
// files open by their prefixed full paths and are the files of that folder.
TEST(LongNames, FilesOfTheLongestWorkingFolderOpen) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::filesystem::path top =
      std::filesystem::path(temp) / ("velk-long-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::path folder = top;
  while (folder.wstring().size() < 258 - 11) folder /= std::wstring(10, L'f');
  folder /= std::wstring(258 - folder.wstring().size() - 1, L'g');
  ASSERT_EQ(folder.wstring().size(), 258u);
  std::filesystem::create_directories(folder);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  SystemError error = -1;
  const SystemHandle file =
      platform_open("1Fault_Source_Data.txt", FileAccess::read_write, FileSharing::shared, error);
  EXPECT_NE(file, kNoSystemHandle) << error;
  if (file != kNoSystemHandle) platform_close(file);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "1Fault_Source_Data.txt"));

  std::filesystem::current_path(before);
  std::error_code ignored;
  std::filesystem::remove_all(top, ignored);
}

}  // namespace
}  // namespace velk
