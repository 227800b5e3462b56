#pragma once

#include "conversion_run.h"
#include "number_file.h"
#include "piece_loop.h"
#include "temp_file.h"
#include "text_piece_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vostrel::VOSTREL_COPY::testing_copy {

// Returns the number file that this copy's converter writes for a file
// holding bytes, read fetch bytes at a time (the whole block when 0).
inline std::string converted(const std::string &bytes, std::size_t fetch = 0) {
  const std::string input = testing::write_temp_file(bytes);
  const std::string output = testing::write_temp_file("");
  EXPECT_TRUE(open_input(run_reader, input.c_str()));
  EXPECT_TRUE(open_output(run_writer, output.c_str()));
  if (fetch != 0) {
    run_reader.fetch_size = fetch;
  }
  convert_pieces();
  EXPECT_EQ(run_reader.error, 0);
  EXPECT_TRUE(close(run_reader));
  EXPECT_TRUE(close(run_writer));
  std::string records = testing::read_whole_file(output);
  std::remove(input.c_str());
  std::remove(output.c_str());
  return records;
}

} // namespace vostrel::VOSTREL_COPY::testing_copy
