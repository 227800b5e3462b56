#pragma once

#include <string>

namespace vostrel::testing {

// Returns the path of a fresh file in the temporary folder holding bytes.
std::string write_temp_file(const std::string &bytes);

// Returns the whole content of the file at path.
std::string read_whole_file(const std::string &path);

} // namespace vostrel::testing
