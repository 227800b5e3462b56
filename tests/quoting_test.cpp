/*
 * Holds quote_path to a table of expected shell forms, and quoted_size_bound to names that grow a
 * lot when quoted. Each row of the table runs as its own test: its path goes in as a
 * zero-terminated string, the caller provides a buffer sized from the bound, and the returned
 * length says how much of it is the result. The checks do not rely on a terminating zero in the
 * output.
 */
#include "quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

struct QuoteCase {
  const char *name;
  std::string path;
  std::string shown;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of QuoteCase. It
// keeps a row's raw control bytes out of the parameter's printout.
void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.name; }

class QuoteTable : public ::testing::TestWithParam<QuoteCase> {};

// The expected forms are what coreutils 9.1 prints for the same names
// (ls --quoting-style=shell-escape-always in a UTF-8 locale), but for the
// bidirectional controls, which coreutils prints raw.
TEST_P(QuoteTable, QuotesAsCoreutils) {
  const std::string &path = GetParam().path;
  const std::size_t bound = quoted_size_bound(path.size());
  // The extra byte is a guard just past the bound. Bytes between the returned length and the bound
  // may hold anything; the guard alone must stay as it was.
  std::string out(bound + 1, '#');
  const std::size_t length = quote_path(path.c_str(), out.data());
  ASSERT_LE(length, bound);
  EXPECT_EQ(out.substr(0, length), GetParam().shown);
  EXPECT_EQ(out.substr(bound), "#") << "wrote past the bound";
}

// The worst cases for the bound: every byte escaped or quoted, each beside
// a change of part.
TEST(QuoteBound, HoldsForTheWorstNames) {
  for (const std::string &path :
       {std::string(100, '\x01'), std::string(100, '\''), std::string(50, 'a') + "\x01'a\x01'a",
        std::string("a\x01") + "a\x01a\x01a\x01", std::string("'\x01'\x01'\x01'\x01")}) {
    std::string out(quoted_size_bound(path.size()), '#');
    EXPECT_LE(quote_path(path.c_str(), out.data()), out.size());
  }
}

// A plain part stands in single quotes and a control part in $'...', so a, line feed, b gives 'a',
// $'\n' and 'b' run together. A name that starts with a control gets an empty '' first. Bytes
// without a letter escape are written one by one in octal: C2 9B becomes \302\233. Some literals
// are split because a hex escape would take a following b as another digit.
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
    // Double quotes only when every other byte means nothing to a shell.
    {"QuoteAndStar", "a'*", "'a'\\''*'"},
    {"QuoteAndBackslash", "a'\\", "'a'\\''\\'"},
    {"QuoteAndBrace", "{'", "'{'\\'''"},
    {"QuoteAndSigns", "a'%+,-./:@]_ 9", "\"a'%+,-./:@]_ 9\""},
    {"QuoteAndLeadingHash", "#a'", "\"#a'\""},
    {"QuoteAndHash", "a'#", "'a'\\''#'"},
    {"QuoteAndLeadingTilde", "~a'", "\"~a'\""},
    {"QuoteAndTilde", "a'~", "'a'\\''~'"},
    {"QuoteAndOtherScript", "a'\xc3\xa9", "\"a'\xc3\xa9\""},
    // Characters that break the line, reorder it, or have no shape.
    {"LineSeparator",
     "a\xe2\x80\xa8"
     "b",
     "'a'$'\\342\\200\\250''b'"},
    {"ParagraphSeparator", "a\xe2\x80\xa9", "'a'$'\\342\\200\\251'"},
    {"RightToLeftOverride",
     "a\xe2\x80\xae"
     "b",
     "'a'$'\\342\\200\\256''b'"},
    {"LeftToRightEmbedding", "\xe2\x80\xaa", "''$'\\342\\200\\252'"},
    {"LeftToRightIsolate", "\xe2\x81\xa6", "''$'\\342\\201\\246'"},
    {"PopDirectionalIsolate", "\xe2\x81\xa9", "''$'\\342\\201\\251'"},
    {"Noncharacter",
     "a\xef\xb7\x90"
     "b",
     "'a'$'\\357\\267\\220''b'"},
    {"LastNoncharacterOfTheRun", "\xef\xb7\xaf", "''$'\\357\\267\\257'"},
    {"ReversedMark", "\xef\xbf\xbe", "''$'\\357\\277\\276'"},
    {"LastOfThePlane", "\xef\xbf\xbf", "''$'\\357\\277\\277'"},
    {"SupplementaryNoncharacter", "a\xf0\x9f\xbf\xbe", "'a'$'\\360\\237\\277\\276'"},
    // Their neighbours show as themselves.
    {"Neighbours", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xef\xb7\x8f\xef\xb7\xb0\xef\xbf\xbd",
     "'\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xef\xb7\x8f\xef\xb7\xb0\xef\xbf\xbd'"},
};

// The row's name ends the test's, as in Paths/QuoteTable.QuotesAsCoreutils/Plain, so names must be
// unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Paths, QuoteTable, ::testing::ValuesIn(kQuoteCases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace vostrel
