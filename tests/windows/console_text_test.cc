// Text written to a console: the characters the screen buffer holds, read
// back cell by cell, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/platform/windows/console_text.h"

namespace velk {
namespace {

// A screen buffer of the process's console, large enough for the longest
// text of the tests on its first rows.  The test runs on a terminal
// (terminal.py), where Wine gives it a real console.
class ConsoleTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER,
                                          nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE)
        << "no console (error " << ::GetLastError() << "): run on a terminal";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen_, &info)) << ::GetLastError();
    const COORD size{std::max<SHORT>(info.dwSize.X, 120), std::max<SHORT>(info.dwSize.Y, 100)};
    ASSERT_TRUE(::SetConsoleScreenBufferSize(screen_, size)) << ::GetLastError();
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
  }

  // What the screen shows from its first cell on, `count` characters.
  std::wstring shown(std::size_t count) const {
    std::wstring cells(count, L'\0');
    DWORD read = 0;
    EXPECT_TRUE(
        ::ReadConsoleOutputCharacterW(screen_, cells.data(), static_cast<DWORD>(count), COORD{0, 0}, &read));
    cells.resize(read);
    return cells;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleTextTest, IsAConsoleOnlyForAConsoleHandle) {
  EXPECT_TRUE(windows::is_console(screen_));
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 0));
  EXPECT_FALSE(windows::is_console(writer));
  // A standard handle that is a pipe writes bytes, and so does a console
  // that is none of the standard handles.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  ASSERT_TRUE(::SetStdHandle(STD_ERROR_HANDLE, writer));
  EXPECT_FALSE(windows::writes_to_console(writer));
  EXPECT_FALSE(windows::writes_to_console(screen_));
  ::SetStdHandle(STD_ERROR_HANDLE, error);
  ::CloseHandle(reader);
  ::CloseHandle(writer);
}

// The text goes in pieces of 2048 bytes: a character that a piece's end
// would split, of two or three bytes, at every place around that end, shows
// whole.  Bytes that are not UTF-8 show as U+FFFD.
TEST_F(ConsoleTextTest, ShowsEveryCharacterWholeWhereverThePiecesEnd) {
  const struct {
    std::size_t before;
    std::string text;
    std::wstring shows;
  } cases[] = {
      {2047, "\xC3\xA9z", L"\u00E9z"},      // é over the end of the first piece
      {2046, "\xE2\x82\xACz", L"\u20ACz"},  // € with its last byte after it
      {2047, "\xE2\x82\xACz", L"\u20ACz"},  // € with two bytes after it
      {2048, "\xC3\xA9z", L"\u00E9z"},      // é starting the second piece
      {10, "\xFF\xC3z", L"\uFFFD\uFFFDz"},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_TRUE(::SetConsoleCursorPosition(screen_, COORD{0, 0}));
    const std::string bytes = std::string(c.before, 'a') + c.text;
    std::size_t written = 0;
    EXPECT_EQ(windows::write_console_all(screen_, bytes.data(), bytes.size(), written), 0);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(shown(c.before + c.shows.size()), std::wstring(c.before, L'a') + c.shows);
  }
}

// The program's console is its standard output or error.
TEST_F(ConsoleTextTest, WriteAllTakesTheConsoleWayForAStandardHandleOnAConsole) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, screen_));
  EXPECT_TRUE(windows::writes_to_console(screen_));
  ASSERT_TRUE(::SetConsoleCursorPosition(screen_, COORD{0, 0}));
  const std::string bytes = "jos\xC3\xA9";
  std::size_t written = 0;
  EXPECT_EQ(platform_write_all(reinterpret_cast<SystemHandle>(screen_), bytes.data(), bytes.size(), written),
            0);
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(shown(4), L"jos\u00E9");
  ::SetStdHandle(STD_OUTPUT_HANDLE, output);
}

}  // namespace
}  // namespace velk
