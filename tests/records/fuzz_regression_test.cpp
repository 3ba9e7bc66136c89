// Records that the fuzz targets once found written wrongly, kept as plain
// cases: each is the fuzzer's input reduced to the layout and items at fault.
#include <gtest/gtest.h>

#include "records/layout.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

TEST(RecordsFuzzRegression, EmptyTextAfterASkipDoesNotLengthenTheRecord) {
  // An empty character item writes nothing, so the positions skipped before
  // it are never written and the record ends where it was.
  const struct {
    const char* layout;
    const char* text;
    const char* expected;
  } cases[] = {
      {"(/,1X,A)", "", "\n\n"},
      {"(2X,A,3X)", "", "\n"},
      {"(\"ab\",4X,A)", "", "ab\n"},
      {"(\"ab\",4X,A,\"c\")", "", "ab    c\n"},
      {"(\"ab\",4X,A)", "x", "ab    x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    test::Captured out;
    out.w.write(Layout(c.layout), {Item(c.text)});
    EXPECT_EQ(out.text(), c.expected);
  }
}

}  // namespace
}  // namespace tarno
