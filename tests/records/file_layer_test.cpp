// The file layer of result files: exclusive create, reopen for appending,
// names from blank-padded fields, and the reports that stop the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "records/record_writer.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScratchDir;
using test::writeFile;

// A blank-padded 40-character name field, as the control file gives it.
std::string field(const std::string& name) { return name + std::string(name.size() < 40 ? 40 - name.size() : 0, ' '); }

void create(RecordWriter& w, const std::string& name) { w.create(name.c_str(), int32_t(name.size())); }
void append(RecordWriter& w, const std::string& name) { w.append(name.c_str(), int32_t(name.size())); }

class RecordsFileLayerDeathTest : public testing::Test {
 protected:
  // Runs what in a child and expects the run to end with exitFileError and
  // the console record message.
  template <typename F>
  void expectFileError(F what, const std::string& message) {
    EXPECT_EXIT(
        {
          test::consoleToStderr();
          what();
        },
        testing::ExitedWithCode(2), message);
  }
  ScratchDir dir;
};

using RecordsFileLayer = RecordsFileLayerDeathTest;

TEST_F(RecordsFileLayer, CreateWriteAppend) {
  static const Layout count("(A6,I4)");
  const std::string name = dir.path() + "/rep.txt";
  RecordWriter w;
  EXPECT_FALSE(w.isOpen());
  create(w, field(name));  // trailing blanks are not part of the name
  EXPECT_TRUE(w.isOpen());
  w.write(count, {"first", 1});
  w.close();
  EXPECT_FALSE(w.isOpen());
  EXPECT_EQ(readFile(name), " first   1\n");
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::owner_write, fs::perms::owner_write);

  append(w, field(name));
  w.writeFree();
  w.write(count, {"more", 2});
  w.close();
  EXPECT_EQ(readFile(name), " first   1\n\n  more   2\n");
}

TEST_F(RecordsFileLayerDeathTest, CreateNeverTouchesWhatExists) {
  const std::string file = dir.path("old.txt");
  writeFile(file, "keep me\n");
  expectFileError([&] { RecordWriter w; create(w, field(file)); },
                  "^  File error: result file " + file + " already exists; it is left untouched\n");
  EXPECT_EQ(readFile(file), "keep me\n");

  const std::string sub = dir.path("sub");
  fs::create_directory(sub);
  expectFileError([&] { RecordWriter w; create(w, sub); }, "result file " + sub + " already exists");
  EXPECT_TRUE(fs::is_directory(sub));

  // a link to an existing file, and a dangling link whose target must not appear
  const std::string link = dir.path("link.txt");
  fs::create_symlink(file, link);
  expectFileError([&] { RecordWriter w; create(w, link); }, "result file " + link + " already exists");
  EXPECT_EQ(readFile(file), "keep me\n");
  const std::string dangling = dir.path("dangling.txt");
  const std::string target = dir.path("target.txt");
  fs::create_symlink(target, dangling);
  expectFileError([&] { RecordWriter w; create(w, dangling); }, "result file " + dangling + " already exists");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(dangling));
}

TEST_F(RecordsFileLayerDeathTest, CreateFailures) {
  const std::string nodir = dir.path("nodir/out.txt");
  expectFileError([&] { RecordWriter w; create(w, nodir); },
                  "^  File error: cannot create result file " + nodir + ": No such file or directory\n");
  const std::string huge(2000, 'n');
  expectFileError([&] { RecordWriter w; create(w, huge); }, "cannot create result file n{256}\\.\\.\\.: File name too long\n");
}

TEST_F(RecordsFileLayerDeathTest, AppendNeedsTheFile) {
  const std::string name = dir.path("rep.txt");
  RecordWriter w;
  create(w, name);
  w.close();
  fs::remove(name);
  expectFileError([&] { RecordWriter a; append(a, field(name)); },
                  "^  File error: cannot reopen result file " + name + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(name));

  // a symbolic link put in the file's place is not followed
  const std::string other = dir.path("other.txt");
  writeFile(other, "x\n");
  fs::create_symlink(other, name);
  expectFileError([&] { RecordWriter a; append(a, name); }, "cannot reopen result file " + name + ": ");
  EXPECT_EQ(readFile(other), "x\n");
  expectFileError([&] { RecordWriter a; append(a, dir.path()); }, "cannot reopen result file " + dir.path() + ": ");
}

TEST_F(RecordsFileLayerDeathTest, AppendReachesOnlyTheFileTheWriterCreated) {
  // The file moved away, or removed, and a new file made under its name: the
  // reopen refuses the new one and leaves it as it is; the moved file itself
  // is reached again once it is back under its name.
  const std::string name = dir.path("rep.txt");
  const std::string moved = dir.path("moved.txt");
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "moved away");
    RecordWriter w;
    create(w, name);
    w.writeFree({"mine"});
    w.close();
    if (removed) {
      fs::remove(name);
    } else {
      fs::rename(name, moved);
    }
    writeFile(name, "another run's\n");
    expectFileError([&] { append(w, name); },
                    "^  File error: cannot reopen result file " + name + ": not the file this run created\n");
    EXPECT_EQ(readFile(name), "another run's\n");
    fs::remove(name);
  }
  RecordWriter w;
  create(w, name);
  w.close();
  fs::rename(name, moved);
  fs::rename(moved, name);
  append(w, name);
  w.writeFree({"again"});
  w.close();
  EXPECT_EQ(readFile(name), " again\n");
}

// A write that the file system refuses (here the file-size limit) stops the
// run with the write error naming the file, whether it comes at a close or at
// the flush that hands a network's records to the file before its end. The
// file is cut back to its length at the last settled step (one record here),
// and so is every other file of the result set.
TEST_F(RecordsFileLayerDeathTest, WriteFailureAtACloseOrAFlushCutsTheResultSetBack) {
  const struct {
    const char* name;
    int records;
    void (*end)(RecordWriter& w);
  } cases[] = {
      {"close", 10, [](RecordWriter& w) { w.close(); }},
      {"flush", 2, [](RecordWriter& w) { w.flush(); }},
  };
  const std::string record = "   1.00000000000000        2.00000000000000        3.00000000000000     \n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir.path(std::string(c.name) + ".txt");
    const std::string other = dir.path(std::string(c.name) + ".other");
    expectFileError(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit lim = {150, 150};
          setrlimit(RLIMIT_FSIZE, &lim);
          RecordWriter w, o;
          create(w, name);
          create(o, other);
          const double v[3] = {1.0, 2.0, 3.0};
          w.writeFree(v, 3);
          o.writeFree({"settled"});
          w.flush();
          o.flush();
          RecordWriter::settleResults();
          o.writeFree({"not settled"});
          o.flush();
          for (int i = 0; i < c.records; ++i) w.writeFree(v, 3);
          c.end(w);
          std::exit(0);
        },
        "^  File error: cannot write result file " + name + ": File too large\n");
    EXPECT_EQ(readFile(name), record);
    EXPECT_EQ(readFile(other), " settled\n");
  }
}

}  // namespace
}  // namespace tarno
