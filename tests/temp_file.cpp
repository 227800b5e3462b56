#include "temp_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace vostrel::testing {

std::string write_temp_file(const std::string &bytes) {
  // Test programs of several copies run at once, making the same files in
  // the same order, so the clock and a count alone can give two of them one
  // name, and one removes the other's input. A random number drawn once per
  // process keeps their names apart.
  static const unsigned process = std::random_device{}();
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("vostrel-test-" + std::to_string(process) + "-" + std::to_string(stamp) + "-" +
       std::to_string(counter++) + ".tmp");
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string read_whole_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace vostrel::testing
