// Free-layout output: the record's leading blank, texts and numbers side by
// side, the 80-column lines, and the console's line buffering.
#include <gtest/gtest.h>

#include <string>

#include "records/record_writer.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::Captured;


// A fresh Captured for each call keeps the column and the leading blank of one case from affecting
// the next. The returned text includes the line ends.
std::string freeRecord(std::initializer_list<Item> items) {
  Captured out;
  out.w.writeFree(items);
  return out.text();
}

TEST(RecordsFreeOutput, TextsAndNumbers) {
  // The lengths sit around the 80-column limit. The leading blank plus 35 and 30 characters reach
  // column 66, so neither 20 more characters nor a 24-column real fits, while 79 characters and
  // the blank make exactly 80.
  const std::string text35(35, 'a'), text30(30, 'b'), text20(20, 'c'), text79(79, 'd'), text100(100, 'e');
  const struct {
    std::initializer_list<Item> items;
    std::string records;
    const char* what;
  } cases[] = {
      {{}, "\n", "no items: an empty line"},
      {{" Program stop. Too many observations!"}, "  Program stop. Too many observations!\n", "one text after the leading blank"},
      {{" Total obs:", 8000, " Max obs:", 7000}, "  Total obs:        8000 Max obs:        7000\n", "texts and I12 integers"},
      {{"ab", "cd"}, " abcd\n", "consecutive texts are not separated"},
      {{5, " x"}, "           5 x\n", "a number does not spend the leading blank"},
      {{1.0, 2.0}, "   1.00000000000000        2.00000000000000     \n", "reals side by side"},
      {{text35.c_str(), text30.c_str(), 1.0e-12}, " " + text35 + text30 + "\n  1.000000000000000E-012\n",
       "a real that does not fit starts the next line"},
      {{text35.c_str(), text30.c_str(), text20.c_str()}, " " + text35 + text30 + "\n " + text20 + "\n",
       "a text that does not fit starts the next line with its blank"},
      {{text79.c_str()}, " " + text79 + "\n", "79 characters and the blank fill the line"},
      {{text100.c_str(), 7}, " " + text100 + "\n           7\n", "a text longer than a line stands alone"},
      {{1, text100.c_str()}, "           1\n " + text100 + "\n", "a text longer than a line starts a new one"},
      {{" Check NW in NLSFCN.FOR!", 10, 9, 1, 2, 3, 0},
       "  Check NW in NLSFCN.FOR!          10           9           1           2\n           3           0\n",
       "the guard message wraps after four integers"},
  };
  // In the guard case the blank and the 24-character text take 25 columns, and four 12-column
  // integers reach 73. A fifth would need 85, so 3 opens the next line.
  for (const auto& c : cases) EXPECT_EQ(freeRecord(c.items), c.records) << c.what;
}

TEST(RecordsFreeOutput, RealsThreeToALine) {
  // Each real takes 24 columns, so three fill 72 and a fourth would pass 80. The values cover both
  // forms: 0.1 and 2.0 print without an exponent, 0.05, 0.0 and 1.0e15 with one.
  const double w[] = {1.0, -1.0, 0.05, 0.0, 0.1, 1.0e15, 2.0};
  Captured out;
  out.w.writeFree(w, 7);
  EXPECT_EQ(out.text(),
            "   1.00000000000000       -1.00000000000000       5.000000000000000E-002\n"
            "  0.000000000000000E+000  0.100000000000000       1.000000000000000E+015\n"
            "   2.00000000000000     \n");
  Captured none;
  // A count of zero still ends a record, giving one empty line.
  none.w.writeFree(w, 0);
  EXPECT_EQ(none.text(), "\n");
}

// Standard output is line-buffered: a record written to the console reaches
// the descriptor without a flush, so it survives an exit that skips stdio.
TEST(RecordsFreeOutputDeathTest, ConsoleIsLineBuffered) {
  // EXPECT_EXIT matches the child's standard error, hence the redirection. _exit flushes no stdio
  // buffers, so the text is seen only if the newline already pushed it out.
  EXPECT_EXIT(
      {
        test::consoleToStderr();
        RecordWriter::console().writeFree({" Working ..."});
        _exit(0);
      },
      testing::ExitedWithCode(0), "  Working \\.\\.\\.");
}

}  // namespace
}  // namespace tarno
