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

} // namespace
} // namespace vostrel
