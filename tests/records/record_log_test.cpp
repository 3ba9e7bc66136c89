// The record log: a thread's records kept in memory while it captures, then
// written in their order through other writers, appends and closes included.
#include "records/record_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "records/record_writer.h"
#include "support/console.h"
#include "support/files.h"
#include "support/memory_writer.h"
#include "support/scratch.h"

namespace tarno {
namespace {

using test::readFile;
using test::ScratchDir;

const Layout pair("(A6,I4)");

// The same writes for every test: records of a stream writer, of the console
// con and of a report file reopened, written to and closed, interleaved.
void writeAll(RecordWriter& con, RecordWriter& a, RecordWriter& rep, const std::string& name) {
  a.write(pair, {"first", 1});
  con.writeFree({" Working ..."});
  rep.append(name.c_str(), int32_t(name.size()));
  rep.writeFree();
  rep.write(pair, {"rep", 2});
  const double v[4] = {1.5, -2.0, 0.25, 1e-300};
  a.writeFree(v, 4);
  con.write(pair, {"con", 3});
  rep.close();
}

TEST(RecordLog, CapturedWritesReplayAsTheyWouldHaveBeenWritten) {
  ScratchDir direct;
  ScratchDir logged;
  test::writeFile(direct.path() + "/rep.txt", "head\n");
  test::writeFile(logged.path() + "/rep.txt", "head\n");

  // Written directly, the console's records into a memory writer.
  test::Captured da, dcon;
  RecordWriter drep;
  writeAll(dcon.w, da.w, drep, direct.path() + "/rep.txt");

  // Written on another thread into a log, nothing reaching the writers, then
  // replayed in order.
  test::Captured la, lcon;
  RecordWriter lrep;
  RecordLog log;
  std::thread([&] {
    RecordWriter* const ws[] = {&la.w, &lrep};
    RecordWriter::capture(&log, ws, 2);
    writeAll(RecordWriter::console(), la.w, lrep, logged.path() + "/rep.txt");
    RecordWriter::capture(nullptr, nullptr, 0);
  }).join();
  EXPECT_EQ(la.text(), "");
  EXPECT_EQ(readFile(logged.path() + "/rep.txt"), "head\n");
  RecordWriter* const lws[] = {&lcon.w, &la.w, &lrep};
  log.replay(lws, 3);

  EXPECT_NE(da.text(), "");
  EXPECT_EQ(la.text(), da.text());
  EXPECT_EQ(lcon.text(), dcon.text());
  EXPECT_EQ(readFile(logged.path() + "/rep.txt"), readFile(direct.path() + "/rep.txt"));
  EXPECT_FALSE(lrep.isOpen());
}

// A report removed before the replay stops it at the reopen, with the file
// layer's message, as the direct reopen would have: the records before it
// are out, none after it.
TEST(RecordLogDeathTest, ReplayStopsWhereTheDirectWritesWouldHaveStopped) {
  ScratchDir dir;
  const std::string name = dir.path() + "/rep.txt";
  test::writeFile(name, "head\n");
  RecordWriter a(stderr), con(stderr), rep;
  RecordLog log;
  std::thread([&] {
    RecordWriter* const ws[] = {&a, &rep};
    RecordWriter::capture(&log, ws, 2);
    writeAll(RecordWriter::console(), a, rep, name);
    RecordWriter::capture(nullptr, nullptr, 0);
  }).join();
  std::remove(name.c_str());
  RecordWriter* const ws[] = {&con, &a, &rep};
  EXPECT_EXIT(
      {
        test::consoleToStderr();
        log.replay(ws, 3);
      },
      testing::ExitedWithCode(2), testing::ContainsRegex("^ first   1\n  Working [.][.][.]\n.*cannot reopen result file"));
  EXPECT_FALSE(test::exists(name));
}

}  // namespace
}  // namespace tarno
