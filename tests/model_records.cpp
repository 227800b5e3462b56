// Writes the number file that the model gives for a file: the same rule as
// tests/blackbox/model.py, which tests/check_model.py holds to this.
//   vostrel_model_records INPUT OUTPUT
#include "reference_model.h"

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char *argv[]) {
  if (argc != 3) {
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  std::ofstream output(argv[2], std::ios::binary);
  output << vostrel::testing::model_records(bytes);
  return input && output ? 0 : 1;
}
