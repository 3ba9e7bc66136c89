// Fuzz target: the layout interpreter and free-layout output fed random items,
// checked record for record against a model of the layout rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records/layout.h"
#include "records/record_writer.h"
#include "reference_edit.h"

using namespace tarno;
using fuzz::refF;
using fuzz::refFreeReal;
using fuzz::refG;
using fuzz::refI;

namespace {

// The field layouts that the program writes its records with.
const char* const programLayouts[] = {
    "(20X,A23)", "(4X,A63,/,20X,A21,2X,A12)", "(7X,A70)", "(20X,A37)", "(4X,A63)",
    "(A20,10X,A25)", "(A20,(10X,A25))", "(A21,9X,A25)", "(A25,4X,I9)", "(A25,2(4X,I9))",
    "(A25,4X,I9,2X,G12.5)", "(A22)", "(A26,1X,3(2X,G14.6))", "(A30,I3,A12,I3,A1)", "(15X,A33)",
    "(2X,I8,3(1X,G14.6))", "(A24,I3,A12,I3,A1)", "(1X,I6,5(1X,G13.5),300(/,7X,5(1X,G13.5)))",
    "(2X,A15,10A7)", "(17X,10(1X,I6))",
    "(2X,\"Hiddens\",I3,\": \",6X,\"MSE = \",G14.6,6X,\"SIC = \",G14.6)",
    "(5X,\"Lyapunov Exponents:\")", "(8X,\"lambda(\",I2,\") = \",12X,F17.7)",
    "(11X,A29,5X,F17.7)", "(11X,A29,13X,A2)",
};

constexpr int maxitems = 48;
constexpr int maxtext = 90;

// ---- The layout as a tree, read from its text independently of the program's parser.

struct Node {
  enum Kind { Text, Skip, Slash, A, I, F, G, Group } kind;
  int rep = 1;
  int w = -1;  // A without a width: -1
  int d = 0;
  std::string text;
  std::vector<Node> list;
};

struct TreeReader {
  const std::string& s;
  size_t p = 0;

  void blanks() {
    while (p < s.size() && s[p] == ' ') ++p;
  }
  int number() {
    int v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') v = v * 10 + (s[p++] - '0');
    return v;
  }
  char letter() {
    char c = s[p];
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  Node node() {
    blanks();
    Node n;
    char c = s[p];
    if (c == '"' || c == '\'') {
      n.kind = Node::Text;
      ++p;
      for (;;) {
        if (s[p] == c && !(p + 1 < s.size() && s[p + 1] == c)) break;
        if (s[p] == c) ++p;
        n.text += s[p++];
      }
      ++p;
      return n;
    }
    if (c == '/') {
      ++p;
      n.kind = Node::Slash;
      return n;
    }
    if (c >= '0' && c <= '9') n.rep = number();
    c = letter();
    ++p;
    switch (c) {
      case 'X': n.kind = Node::Skip; n.w = n.rep; n.rep = 1; break;
      case '(': n.kind = Node::Group; n.list = list(); ++p; break;
      case 'A': n.kind = Node::A; if (s[p] >= '0' && s[p] <= '9') n.w = number(); break;
      case 'I': n.kind = Node::I; n.w = number(); break;
      default:
        n.kind = c == 'F' ? Node::F : Node::G;
        n.w = number();
        ++p;  // '.'
        n.d = number();
        break;
    }
    return n;
  }
  std::vector<Node> list() {
    std::vector<Node> l;
    for (;;) {
      l.push_back(node());
      blanks();
      if (s[p] != ',') return l;
      ++p;
    }
  }
  std::vector<Node> layout() {
    blanks();
    ++p;  // '('
    std::vector<Node> l = list();
    return l;
  }
};

bool hasData(const std::vector<Node>& l) {
  for (const Node& n : l)
    if (n.kind == Node::A || n.kind == Node::I || n.kind == Node::F || n.kind == Node::G ||
        (n.kind == Node::Group && hasData(n.list)))
      return true;
  return false;
}

// ---- A layout generated from the input, within the parser's limits.

struct Generator {
  FuzzedDataProvider& in;
  int descs = 0;  // descriptors so far (a group counts two)
  int lits = 0;   // literal characters so far

  std::string letter(char c) { return std::string(1, in.ConsumeBool() ? c : char(c - 'A' + 'a')); }
  std::string rep() { return in.ConsumeIntegralInRange(0, 3) == 0 ? std::to_string(in.ConsumeIntegralInRange(1, 3)) : ""; }
  std::string item(int depth) {
    ++descs;
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        char q = in.ConsumeBool() ? '"' : '\'';
        std::string t(1, q);
        int n = in.ConsumeIntegralInRange(1, 6);
        for (int i = 0; i < n && lits < 240; ++i, ++lits) {
          char c = char(in.ConsumeIntegralInRange(0x20, 0x7e));
          t += c;
          if (c == q) t += c;
        }
        if (t.size() == 1) t += 'x', ++lits;
        return t + q;
      }
      case 1: return std::to_string(in.ConsumeIntegralInRange(1, 30)) + letter('X');
      case 2: return "/";
      case 3: return rep() + letter('A') + (in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(1, 40)) : "");
      case 4: return rep() + letter('I') + std::to_string(in.ConsumeIntegralInRange(1, 14));
      case 5:
        return rep() + letter('F') + std::to_string(in.ConsumeIntegralInRange(1, 30)) + "." +
               std::to_string(in.ConsumeIntegralInRange(0, 15));
      case 6:
        return rep() + letter('G') + std::to_string(in.ConsumeIntegralInRange(1, 30)) + "." +
               std::to_string(in.ConsumeIntegralInRange(1, 15));
      default:
        if (depth >= 3 || descs > 40) return "/";
        ++descs;
        return (in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(1, 4)) : "") + "(" + list(depth + 1) + ")";
    }
  }
  std::string list(int depth) {
    std::string l = item(depth);
    int n = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < n && descs < 56; ++i) l += (in.ConsumeBool() ? ", " : ",") + item(depth);
    return l;
  }
};

// ---- The model: records the rules give for a layout and a list of items.

struct Model {
  FuzzedDataProvider& in;
  int nitems;
  std::vector<Item> items;
  std::deque<std::string> texts;  // storage of the text items (stable under push_back)
  std::vector<std::string> records;
  std::string rec;
  int col = 0;
  bool stopped = false;
  bool tooLong = false;

  Model(FuzzedDataProvider& source, int count) : in(source), nitems(count) {}

  // Writes s at the position; positions skipped before it become blanks. A
  // field placed beyond the writer's buffer is refused even when it is empty.
  void put(const std::string& s) {
    if (col + int(s.size()) > RecordWriter::reccap) tooLong = true;
    if (tooLong || s.empty()) return;
    if (int(rec.size()) < col) rec.resize(size_t(col), ' ');
    rec.replace(size_t(col), s.size(), s);
    col += int(s.size());
  }
  void endRecord() {
    records.push_back(rec);
    rec.clear();
    col = 0;
  }
  double real() {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
      }
      case 1: return double(float(in.ConsumeFloatingPoint<double>()));
      case 2: return in.ConsumeFloatingPointInRange<double>(-2e6, 2e6);
      default: {
        // A decimal near a rounding boundary: digits 9.99...5 or 1.00..0 times a power of ten.
        int e = in.ConsumeIntegralInRange(-130, 130);
        double m = in.ConsumeBool() ? 0.99999995 : 0.9999995;
        return (in.ConsumeBool() ? -m : m) * std::pow(10.0, e);
      }
    }
  }
  std::string text() {
    texts.push_back(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, maxtext)));
    return texts.back();
  }
  // The next item, made for the descriptor that takes it.
  void data(const Node& n) {
    std::string field;
    if (n.kind == Node::A) {
      std::string t = text();
      int w = n.w < 0 ? int(t.size()) : n.w;
      field = w > int(t.size()) ? std::string(size_t(w) - t.size(), ' ') + t : t.substr(0, size_t(w));
      items.push_back(Item(texts.back().data(), int32_t(t.size())));
    } else if (n.kind == Node::I) {
      int32_t v = in.ConsumeIntegral<int32_t>();
      field = refI(n.w, v);
      items.push_back(Item(v));
    } else {
      double x = real();
      field = n.kind == Node::F ? refF(n.w, n.d, x) : refG(n.w, n.d, x);
      items.push_back(Item(x));
    }
    put(field);
  }
  void walk(const std::vector<Node>& list, size_t from) {
    for (size_t k = from; k < list.size() && !stopped && !tooLong; ++k) {
      const Node& n = list[k];
      for (int r = 0; r < n.rep && !stopped && !tooLong; ++r) {
        switch (n.kind) {
          case Node::Text: put(n.text); break;
          case Node::Skip: col += n.w; break;
          case Node::Slash: endRecord(); break;
          case Node::Group: walk(n.list, 0); break;
          default:
            if (int(items.size()) == nitems) {
              stopped = true;
              break;
            }
            data(n);
            break;
        }
      }
    }
  }
  // The whole output statement; false when the layout cannot take the items
  // (a record beyond the writer's buffer, or items that no descriptor takes).
  bool run(const std::vector<Node>& layout) {
    size_t revert = 0;
    for (size_t k = 0; k < layout.size(); ++k)
      if (layout[k].kind == Node::Group) revert = k;
    std::vector<Node> tail(layout.begin() + long(revert), layout.end());
    walk(layout, 0);
    while (!stopped && !tooLong && int(items.size()) < nitems) {
      if (!hasData(tail)) return false;
      endRecord();
      walk(layout, revert);
    }
    endRecord();
    return !tooLong;
  }
};

std::string joined(const std::vector<std::string>& records) {
  std::string all;
  for (const std::string& r : records) all += r + "\n";
  return all;
}

// Runs one output statement into memory and returns what it wrote.
template <typename Write>
std::string written(Write write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  fuzz::expect(f != nullptr, "open_memstream");
  {
    RecordWriter w(f);
    write(w);
    w.close();
  }
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

void fieldLayout(FuzzedDataProvider& in) {
  std::string text;
  if (in.ConsumeBool()) {
    text = programLayouts[in.ConsumeIntegralInRange<size_t>(0, std::size(programLayouts) - 1)];
  } else {
    Generator g{in};
    text = "(" + g.list(0) + ")";
  }
  std::vector<Node> tree = TreeReader{text}.layout();
  Model m(in, in.ConsumeIntegralInRange(0, maxitems));
  if (!m.run(tree)) return;
  const Layout layout(text.c_str());
  std::string out = written([&](RecordWriter& w) { w.write(layout, m.items.data(), int32_t(m.items.size())); });
  if (out != joined(m.records)) {
    std::fprintf(stderr, "layout %s with %zu items\nwritten:\n%s\nexpected:\n%s\n", text.c_str(), m.items.size(),
                 out.c_str(), joined(m.records).c_str());
    fuzz::expect(false, "records differ from the layout rules");
  }
}

// Free layout: 8-byte reals in 24 columns, three to a line of 80 columns.
void freeReals(FuzzedDataProvider& in) {
  std::vector<double> xs;
  Model m(in, 0);
  int n = in.ConsumeIntegralInRange(0, maxitems);
  std::string expected, line;
  for (int i = 0; i < n; ++i) {
    xs.push_back(m.real());
    if (line.size() + 24 > size_t(RecordWriter::freeline)) {
      expected += line + "\n";
      line.clear();
    }
    line += refFreeReal(xs.back());
  }
  expected += line + "\n";
  std::string out = written([&](RecordWriter& w) { w.writeFree(xs.data(), int32_t(xs.size())); });
  if (out != expected) {
    std::fprintf(stderr, "written:\n%s\nexpected:\n%s\n", out.c_str(), expected.c_str());
    fuzz::expect(false, "free-layout reals differ from the rules");
  }
}

// Free layout of one text, one integer and one real in an order from the input.
void freeMixed(FuzzedDataProvider& in) {
  Model m(in, 0);
  std::string t = m.text();
  int32_t v = in.ConsumeIntegral<int32_t>();
  double x = m.real();
  const int order = in.ConsumeIntegralInRange(0, 5);
  static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const Item all[3] = {Item(t.data(), int32_t(t.size())), Item(v), Item(x)};
  const Item& a = all[orders[order][0]];
  const Item& b = all[orders[order][1]];
  const Item& c = all[orders[order][2]];

  // The rules: a pending blank before a text that is the record's first item,
  // numbers in their own widths, a new line for an item that does not fit.
  std::string expected, line;
  bool pending = true;
  for (const Item* it : {&a, &b, &c}) {
    std::string s = it->kind == Item::Kind::Text  ? std::string(it->text, size_t(it->len))
                    : it->kind == Item::Kind::Int ? refI(12, it->ival)
                                                  : refFreeReal(it->rval);
    bool fits = line.size() + s.size() <= size_t(RecordWriter::freeline);
    if (!line.empty() && !fits) {
      expected += line + "\n";
      line.clear();
      pending = true;
    }
    if (it->kind == Item::Kind::Text && pending) line += " ";
    pending = false;
    line += s;
  }
  expected += line + "\n";
  std::string out = written([&](RecordWriter& w) { w.writeFree({a, b, c}); });
  if (out != expected) {
    std::fprintf(stderr, "written:\n%s\nexpected:\n%s\n", out.c_str(), expected.c_str());
    fuzz::expect(false, "free-layout record differs from the rules");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  return 0;
}

// A layout of the program, or one generated from the input, takes items of the
// types its descriptors ask for; the model reads the layout text on its own,
// walks it by the rules of the notation and edits numeric fields from printf.
// Free-layout output of reals and of a text, an integer and a real is checked
// the same way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: freeReals(in); break;
    case 1: freeMixed(in); break;
    default: fieldLayout(in); break;
  }
  return 0;
}
