#include "runtime/channels/heap_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace velk {
namespace {

// More than any address space holds: the system refuses it at once.
constexpr std::size_t kRefused = SIZE_MAX / 2;

TEST(HeapBytes, ARefusedRequestIsFalseAndKeepsTheBytes) {
  HeapBytes bytes;
  ASSERT_TRUE(bytes.reserve(4));
  bytes.append("abc", 3);

  EXPECT_FALSE(bytes.reserve(kRefused));
  EXPECT_FALSE(bytes.resize(kRefused));
  EXPECT_EQ(bytes.view(), "abc");
  EXPECT_EQ(bytes.capacity(), 4u);

  // Growing keeps them too, and a move takes them along.
  ASSERT_TRUE(bytes.resize(1000));
  bytes.shorten_to(3);
  HeapBytes moved = std::move(bytes);
  EXPECT_EQ(moved.view(), "abc");
  EXPECT_TRUE(bytes.empty());
}

TEST(HeapText, KeepsATerminatedCopyOrNothing) {
  HeapText text;
  EXPECT_STREQ(text.c_str(), "");
  ASSERT_TRUE(text.assign("VELK_RESULT.txt"));
  EXPECT_STREQ(text.c_str(), "VELK_RESULT.txt");
  EXPECT_EQ(text.size(), 15u);
  EXPECT_TRUE(text == "VELK_RESULT.txt");
  ASSERT_TRUE(text.assign(""));
  EXPECT_STREQ(text.c_str(), "");
  EXPECT_EQ(text.size(), 0u);
}

}  // namespace
}  // namespace velk
