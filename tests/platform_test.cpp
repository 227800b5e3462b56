#include "platform.h"
#include "temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vostrel {
namespace {

// A name that is not UTF-8 must name no other file. An overlong zero
// (C0 80 and its longer forms) read as UTF-8 would end the name early and
// open the file whose name comes before it.
TEST(PlatformNames, OverlongZeroDoesNotEndTheName) {
  const std::string path = testing::write_temp_file("1\n");
  for (const std::string overlong : {"\xc0\x80", "\xe0\x80\x80", "\xf0\x80\x80\x80"}) {
    const std::string name = path + overlong + "b";
    const platform::OpenResult opened = platform::open_for_reading(name.c_str());
    EXPECT_NE(opened.error, 0) << "opened " << path << " for a longer name";
    if (opened.error == 0) {
      platform::close_file(opened.file);
    }
  }
  std::remove(path.c_str());
}

// The run tells the input under a second name by the two open files, and
// empties the output only after: opening it must leave its bytes alone.
TEST(PlatformOpenFiles, OneFileUnderTwoHandlesKeepsItsBytes) {
  const std::string path = testing::write_temp_file("1\n");
  const std::string other = testing::write_temp_file("2\n");
  const platform::OpenResult input = platform::open_for_reading(path.c_str());
  const platform::OpenResult same = platform::create_for_writing(path.c_str());
  const platform::OpenResult different = platform::create_for_writing(other.c_str());
  for (const platform::OpenResult &opened : {input, same, different}) {
    ASSERT_EQ(opened.error, 0);
  }
  EXPECT_TRUE(platform::is_same_open_file(input.file, same.file));
  EXPECT_FALSE(platform::is_same_open_file(input.file, different.file));
  EXPECT_EQ(testing::read_whole_file(other), "2\n");
  EXPECT_EQ(platform::empty_regular_file(different.file), 0);
  EXPECT_EQ(testing::read_whole_file(other), "");
  for (const platform::OpenResult &opened : {input, same, different}) {
    platform::close_file(opened.file);
  }
  EXPECT_EQ(testing::read_whole_file(path), "1\n");
  std::remove(path.c_str());
  std::remove(other.c_str());
}

} // namespace
} // namespace vostrel
