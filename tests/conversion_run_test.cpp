#include "conversion_run.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

struct QuoteCase {
  const char *name;
  std::string path;
  std::string shown;
};

void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.name; }

class QuoteTable : public ::testing::TestWithParam<QuoteCase> {};

// The expected forms are what coreutils 9.1 prints for the same names
// (ls --quoting-style=shell-escape-always in a UTF-8 locale).
TEST_P(QuoteTable, QuotesAsCoreutils) {
  EXPECT_EQ(quoted_path(GetParam().path.c_str()), GetParam().shown);
}

const QuoteCase kQuoteCases[] = {
    {"Plain", "menus/menu.rc", "'menus/menu.rc'"},
    {"Empty", "", "''"},
    {"Blanks", "my menus/a b.rc", "'my menus/a b.rc'"},
    {"OtherScripts", "меню-菜单.rc", "'меню-菜单.rc'"},
    {"LineFeed", "a\nb", "'a'$'\\n''b'"},
    {"TwoControls", "a\n\tb", "'a'$'\\n\\t''b'"},
    {"TrailingLineFeed", "end\n", "'end'$'\\n'"},
    {"LeadingEscape", "\x1b[31mred", "''$'\\033''[31mred'"},
    {"QuoteAlone", "'", "\"'\""},
    {"QuotesOnly", "o 'x'.bin", "\"o 'x'.bin\""},
    {"QuoteAndDollar", "it's $x", "'it'\\''s $x'"},
    {"QuoteAndBang", "it's!x", "'it'\\''s!x'"},
    {"QuoteBeforeControl", "'\n", "''\\'''$'\\n'"},
    {"QuoteAfterControl", "\n'", "''$'\\n'\\'''"},
    {"QuoteAndControl", "it's\nx", "'it'\\''s'$'\\n''x'"},
    {"C1Control", "\xc2\x9b", "''$'\\302\\233'"},
    {"NotUtf8", "\xff", "''$'\\377'"},
    {"Delete", "a\x7f", "'a'$'\\177'"},
    {"LoneSurrogate", "\xed\xa0\x80", "''$'\\355\\240\\200'"},
    {"CutSequence", "\xe8\x8f", "''$'\\350\\217'"},
};

INSTANTIATE_TEST_SUITE_P(Paths, QuoteTable, ::testing::ValuesIn(kQuoteCases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace vostrel
