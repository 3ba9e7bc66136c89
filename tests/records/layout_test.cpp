// The layout interpreter: descriptors, groups, repeat counts, running out of
// items and reversion, and the records of the program's own layouts. Each
// expected record is worked out by hand from the rules of the notation.
#include <gtest/gtest.h>

#include <string>

#include "records/layout.h"
#include "records/record_writer.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::Captured;

std::string render(const char* layout, std::initializer_list<Item> items) {
  Captured out;
  out.w.write(Layout(layout), items);
  return out.text();
}

std::string blanks(int n) { return std::string(size_t(n), ' '); }

// A 40-character blank-padded name field holding name.
std::string nameField(const std::string& name) { return name + blanks(40 - int(name.size())); }

TEST(RecordsLayout, Descriptors) {
  const std::string longName = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40 characters
  const std::string label19 = " Data File Name:   ";
  const std::string title = nameField("My run") + nameField("");             // 80 characters
  const std::string blankName = nameField("");
  const std::string dataName = nameField("data.txt");
  const struct {
    const char* layout;
    std::initializer_list<Item> items;
    std::string records;
  } cases[] = {
      // Aw cuts to the left-most w characters or puts blanks before the item
      {"(A25)", {Item(longName.c_str(), 40)}, "abcdefghijklmnopqrstuvwxy\n"},
      {"(A20)", {Item(label19.c_str())}, " " + label19 + "\n"},
      {"(A)", {Item("abc  ", 5)}, "abc  \n"},
      {"(A3)", {Item("abcdef")}, "abc\n"},
      {"(I9)", {Item(-5)}, "       -5\n"},
      {"(I3)", {Item(1000)}, "***\n"},
      // literals, quotes written twice inside them, lower-case descriptors
      {"(\"a\"\"b\")", {}, "a\"b\n"},
      {"('it''s',i2)", {Item(7)}, "it's 7\n"},
      // nX writes nothing: skipped positions are blanks only before a later character
      {"(3X,\"ab\",2X)", {}, "   ab\n"},
      {"(I3,5X)", {Item(1)}, "  1\n"},
      {"(2X,I1)", {Item(1)}, "  1\n"},
      // every character written stays, blanks included
      {"(7X,A70)", {Item(blankName.c_str(), 40)}, blanks(77) + "\n"},
      {"(7X,A70)", {Item(title.c_str(), 80)}, blanks(7) + title.substr(0, 70) + "\n"},
      {"(A20,10X,A25)", {Item(label19.c_str()), Item(dataName.c_str(), 40)},
       " " + label19 + blanks(10) + "data.txt" + blanks(17) + "\n"},
      {"(A20,(10X,A25))", {Item(label19.c_str()), Item(dataName.c_str(), 40)},
       " " + label19 + blanks(10) + "data.txt" + blanks(17) + "\n"},
      // a group repeated, a repeated data descriptor
      {"(A25,2(4X,I9))", {Item(" Number of Hiddens:     "), Item(1), Item(20)},
       "  Number of Hiddens:     " + blanks(12) + "1" + blanks(11) + "20\n"},
      {"(3I4)", {Item(1), Item(2), Item(3)}, "   1   2   3\n"},
  };
  for (const auto& c : cases) {
    Captured out;
    out.w.write(Layout(c.layout), c.items);
    EXPECT_EQ(out.text(), c.records) << c.layout;
  }
}

TEST(RecordsLayout, RunningOutOfItemsAndReversion) {
  const struct {
    const char* layout;
    std::initializer_list<Item> items;
    std::string records;
  } cases[] = {
      // literals up to the next data descriptor are still written
      {"(I3,\" a\",I3,\" b\")", {Item(1)}, "  1 a\n"},
      {"(I3,\" a\",I3,\" b\")", {Item(1), Item(2)}, "  1 a  2 b\n"},
      {"(I2,2(\" z\"))", {Item(1)}, " 1 z z\n"},
      // a slash before the next data descriptor starts one more, empty record
      {"(I3,/,I3)", {Item(1)}, "  1\n\n"},
      {"(I3,/,I3)", {Item(1), Item(2)}, "  1\n  2\n"},
      // out of items inside a repeated descriptor
      {"(3I4)", {Item(1), Item(2)}, "   1   2\n"},
      // no group: reversion to the start
      {"(I3)", {Item(1), Item(2), Item(3)}, "  1\n  2\n  3\n"},
      {"(3I4)", {Item(1), Item(2), Item(3), Item(4)}, "   1   2   3\n   4\n"},
      // reversion to the last top-level group, with its repeat count
      {"(\"x\",2(I2),2(\" y\",I1))", {Item(1), Item(2), Item(3), Item(4), Item(5), Item(6), Item(7)},
       "x 1 2 y3 y4\n y5 y6\n y7 y\n"},
      // reversion to the outer group, not to the group nested in it
      {"(I1,2(\"a\",I1,3(\"b\",I1)))",
       {Item(1), Item(2), Item(3), Item(4), Item(5), Item(6), Item(7), Item(8), Item(9), Item(1), Item(2)},
       "1a2b3b4b5a6b7b8b9\na1b2b\n"},
      // no items: the literals of the layout only
      {"(5X,\"Lyapunov Exponents:\")", {}, "     Lyapunov Exponents:\n"},
      {"(I3,\" a\")", {}, "\n"},
  };
  for (const auto& c : cases) {
    Captured out;
    out.w.write(Layout(c.layout), c.items);
    EXPECT_EQ(out.text(), c.records) << c.layout << " with " << c.items.size() << " items";
  }
}

// The derivatives record: five values on the first line, five more on each
// continuation line of seven blanks; out of items before a slash, one more
// empty record.
TEST(RecordsLayout, DerivativesRecord) {
  const char* layout = "(1X,I6,5(1X,G13.5),300(/,7X,5(1X,G13.5)))";
  const std::string v[] = {"    1.0000    ", "    2.0000    ", "    3.0000    ", "    4.0000    ", "    5.0000    ",
                           "    6.0000    ", "    7.0000    ", "    8.0000    ", "    9.0000    ", "    10.000    "};
  const std::string first = "      1" + v[0] + v[1] + v[2] + v[3] + v[4];
  EXPECT_EQ(render(layout, {1, 0.123456, -1.5}), "      1   0.12346       -1.5000    \n");
  EXPECT_EQ(render(layout, {1, 1.0, 2.0, 3.0, 4.0, 5.0}), first + "\n\n");
  EXPECT_EQ(render(layout, {1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}), first + "\n" + blanks(7) + v[5] + v[6] + "\n");
  EXPECT_EQ(render(layout, {1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}),
            first + "\n" + blanks(7) + v[5] + v[6] + v[7] + v[8] + v[9] + "\n\n");
}

// Records of the program's layouts, as the program's documentation shows them.
TEST(RecordsLayout, ProgramRecords) {
  EXPECT_EQ(render("(2X,\"Hiddens\",I3,\": \",6X,\"MSE = \",G14.6,6X,\"SIC = \",G14.6)",
                   {2, double(0.012345679f), double(-4.25f)}),
            "  Hiddens  2:       MSE =   0.123457E-01      SIC =   -4.25000    \n");
  EXPECT_EQ(render("(2X,I8,3(1X,G14.6))", {1, 1.5, 1.2345678, 1.5 - 1.2345678}),
            "         1    1.50000        1.23457       0.265432    \n");
  EXPECT_EQ(render("(2X,A15,10A7)", {"NLS Est.:      ", "ntobs", "nv", "nq", "nw"}),
            "  NLS Est.:        ntobs     nv     nq     nw\n");
  EXPECT_EQ(render("(17X,10(1X,I6))", {500, 3, 2, 9}), "                     500      3      2      9\n");
  EXPECT_EQ(render("(2X,A15,10A7)", {"Initial Est.:  ", "ntobs", "nv", "nq", "nw"}),
            "  Initial Est.:    ntobs     nv     nq     nw\n");
  EXPECT_EQ(render("(17X,10(1X,I6))", {200, 3, 2, 9}), "                     200      3      2      9\n");
  EXPECT_EQ(render("(A30,I3,A12,I3,A1)", {"  One-Step Forecast: (Inputs =", 3, ", Hiddens =", 2, ")"}),
            "  One-Step Forecast: (Inputs =  3 , Hiddens =  2)\n");
  EXPECT_EQ(render("(A24,I3,A12,I3,A1)", {"  Derivatives: (Inputs=", 3, ", Hiddens =", 2, ")"}),
            "   Derivatives: (Inputs=  3 , Hiddens =  2)\n");
  EXPECT_EQ(render("(8X,\"lambda(\",I2,\") = \",12X,F17.7)", {1, 0.0321567}),
            "        lambda( 1) =                     0.0321567\n");
  EXPECT_EQ(render("(8X,\"lambda(\",I2,\") = \",12X,F17.7)", {20, -0.00000003}),
            "        lambda(20) =                    -0.0000000\n");
  EXPECT_EQ(render("(11X,A29,5X,F17.7)", {"HAC Std Error (Newey/West)   ", 0.0104211}),
            "           HAC Std Error (Newey/West)                0.0104211\n");
  EXPECT_EQ(render("(11X,A29,13X,A2)", {"HAC Std Error (Parzen)       ", "NA"}),
            "           HAC Std Error (Parzen)                    NA\n");
  EXPECT_EQ(render("(A25,4X,I9,2X,G12.5)", {" Iterat. & Tolerance:   ", 100, double(1.0e-6f)}),
            "  Iterat. & Tolerance:   " + blanks(4) + "      100" + blanks(2) + " 0.10000E-05\n");
  EXPECT_EQ(render("(A22)", {" Hidden   0:         "}), "  Hidden   0:         \n");
}

// Several statements on one writer: each begins a new record.
TEST(RecordsLayout, StatementsFollowEachOther) {
  static const Layout counts("(17X,10(1X,I6))");
  Captured out;
  out.w.write(counts, {200, 3, 2, 9});
  out.w.writeFree();
  out.w.write(counts, {500});
  EXPECT_EQ(out.text(), blanks(21) + "200      3      2      9\n\n" + blanks(21) + "500\n");
}

TEST(RecordsLayoutDeathTest, ProgrammingFaultsAbort) {
  EXPECT_DEATH(Layout("(I3"), "malformed layout");
  EXPECT_DEATH(Layout("I3"), "malformed layout");
  EXPECT_DEATH(Layout("(F8)"), "malformed layout");
  EXPECT_DEATH(Layout("(\"abc)"), "malformed layout");
  EXPECT_DEATH(Layout("(I3,Q4)"), "malformed layout");
  EXPECT_DEATH(render("(I3)", {1.5}), "wrong type");
  EXPECT_DEATH(render("(\"x\")", {1}), "no descriptor takes");
  EXPECT_DEATH(render("(A1000,A100)", {"a", "b"}), "longer than its buffer");
  RecordWriter detached;
  EXPECT_DEATH(detached.writeFree(), "not open");
}

}  // namespace
}  // namespace tarno
