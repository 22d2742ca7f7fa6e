/*
 * Checks that a scan of many discs reads ahead on several threads and still hands the results to
 * one receiver in the order of the list. The tests of order and ending pass in a reading function
 * that only counts its calls and returns a named record, so they need no discs. The others write
 * small discs to a temporary folder and compare the scan's models and errors with a direct reading
 * and with fixed texts. The last test covers the CSV and table rows made from such results.
 */
#include "rules/LibraryScan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "bdgen.h"
#include "disc/DiscReport.h"
#include "support/DiscFixture.h"
#include "support/TempFolder.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the reading threads did, seen by the test.
struct ReadLog {
  // Guards all the counters below. A reader signals the condition when it starts and when it
  // finishes, since the waits depend on both.
  std::mutex lock;
  std::condition_variable changed;
  std::size_t started = 0;
  std::size_t finished = 0;
  std::size_t reading = 0;
  // The peak of the readers busy at once, which never falls, unlike the current number above it.
  std::size_t mostReading = 0;
};

// The source carries the index, as in "disc 7" for 7, so the receiver can tell whether a record
// belongs to the index it came with.
LibraryDisc Named(std::size_t index) {
  LibraryDisc disc;
  disc.source = "disc " + std::to_string(index);
  disc.errorCode = 2;
  return disc;
}

// The first disc is slow: it is read only once every other disc that may be
// read ahead of it has been. The scan must hold those back, hand the first
// one on first, and never read more at once than its readers. The first
// discs wait until all readers are busy at once: each reader works.
TEST(LibraryScanTest, HandsDiscsOnInOrderAndReadsOnlyABoundedWindowAhead) {
  // More than the largest window of the cases, 4 + 4 = 8, so it is the window and not the end of
  // the list that holds the readers back.
  constexpr std::size_t count = 40;
  struct Case {
    unsigned readers;
    std::size_t ahead;
  };
  for (const Case c : {Case{1, 0}, Case{2, 3}, Case{4, 4}, Case{4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.readers << " readers, " << c.ahead << " ahead");
    // The window counts the first disc too: 2 readers and 3 ahead make 5, so four others can be
    // read while the first one waits.
    const std::size_t held = c.readers + c.ahead;
    ReadLog log;
    bool timedOut = false;
    const auto read = [&](std::size_t index) {
      std::unique_lock<std::mutex> hold(log.lock);
      ++log.started;
      log.mostReading = std::max(log.mostReading, ++log.reading);
      log.changed.notify_all();
      // The wait asks for the peak and not for the current number, because a reader may already
      // have left before another wakes up. Waiting releases the lock, which lets the other readers
      // in. The ten seconds only keep a failing run from hanging.
      if (index < c.readers && !log.changed.wait_for(hold, 10s, [&] { return log.mostReading == c.readers; }))
        timedOut = true;
      // Disc 0 stays unread until the rest of the window is finished. With one reader and none
      // ahead that rest is empty, and the wait ends at once.
      if (index == 0 && !log.changed.wait_for(hold, 10s, [&] { return log.finished == held - 1; })) timedOut = true;
      --log.reading;
      ++log.finished;
      log.changed.notify_all();
      return Named(index);
    };
    std::vector<std::size_t> order;
    std::size_t startedBeforeFirst = 0;
    const std::size_t handed = ScanLibrary(count, read, {c.readers, c.ahead, nullptr},
                                           [&](std::size_t index, LibraryDisc&& disc) {
                                             EXPECT_EQ(disc.source, "disc " + std::to_string(index));
                                             if (index == 0) {
                                               std::lock_guard<std::mutex> hold(log.lock);
                                               // Taken while the first disc is being handed on,
                                               // before the window can move, so it shows how far
                                               // the readers got without it.
                                               startedBeforeFirst = log.started;
                                             }
                                             order.push_back(index);
                                             return true;
                                           });
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(handed, count);
    std::vector<std::size_t> expected(count);
    for (std::size_t i = 0; i < count; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(startedBeforeFirst, held);  // exactly the window: all of it used, none beyond
    EXPECT_EQ(log.mostReading, c.readers);
    EXPECT_EQ(log.started, count);
  }
}

TEST(LibraryScanTest, EndsWhereTheReceiverSaysAndWhenAbandoned) {
  // Atomic because the reading threads and the receiver touch these values without a common lock.
  std::atomic<bool> abandon{false};
  std::atomic<std::size_t> started{0};
  const auto read = [&](std::size_t index) {
    ++started;
    return Named(index);
  };
  std::vector<std::size_t> order;
  EXPECT_EQ(ScanLibrary(100, read, {3, 2, nullptr},
                        [&](std::size_t index, LibraryDisc&&) {
                          order.push_back(index);
                          // The disc at which the receiver says stop still counts as handed on:
                          // false at index 9 makes 10.
                          return index < 9;
                        }),
            10u);
  EXPECT_EQ(order.size(), 10u);
  // Only an upper bound, because it depends on timing how many of the discs ahead were begun: 10
  // handed on, 3 readers and 2 ahead make 15 at most.
  EXPECT_LE(started.load(), 10u + 3 + 2);

  order.clear();
  EXPECT_EQ(ScanLibrary(100, read, {3, 2, &abandon},
                        [&](std::size_t index, LibraryDisc&&) {
                          order.push_back(index);
                          // The receiver goes on returning true, so only the flag can end this
                          // scan. Disc 4 itself is counted, which makes 5.
                          if (index == 4) abandon = true;
                          return true;
                        }),
            5u);
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));

  // An empty list ends at once with 0, even with default options.
  EXPECT_EQ(ScanLibrary(0, read, {}, [](std::size_t, LibraryDisc&&) { return true; }), 0u);
}

// Each disc as a report of it alone reads it: its model, or the exit code
// and the reason of the structure check.
TEST(LibraryScanTest, ReadsEachDiscAsItsOwnReportDoes) {
  TempFolder dir;
  bdgen::Disc film;
  film.clips = {{"00001", 61'440, 600}};
  film.playlists = {{"00001", {{"00001", {}}}, {}, {"eng", "fra"}, {"deu"}, 5}};
  film.titles = {{"eng", "Film"}};
  MakeDisc(dir.path() / "Film", film);
  fs::create_directories(dir.path() / "NoStream" / "BDMV" / "PLAYLIST");
  fs::create_directories(dir.path() / "NoStream" / "BDMV" / "CLIPINF");
  WriteFile(dir.path() / "text.iso", "not an image");
  // One disc that can be read and three that fail in different ways: a folder without STREAM, a
  // path that was never made, and a file that is no image.
  const std::vector<std::string> discs = {(dir.path() / "Film").string(), (dir.path() / "NoStream").string(),
                                          (dir.path() / "gone").string(), (dir.path() / "text.iso").string()};

  std::vector<LibraryDisc> read;
  ScanLibrary(discs, "en", {}, [&](std::size_t, LibraryDisc&& disc) {
    read.push_back(std::move(disc));
    return true;
  });
  ASSERT_EQ(read.size(), 4u);
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].source, discs[i]);

  ASSERT_TRUE(read[0].model.has_value());
  SourceTree tree;
  ASSERT_EQ(tree.Open(discs[0]), SourceTree::Kind::Folder);
  // The models are compared through their JSON reports, so a difference shows only in what the
  // report contains.
  EXPECT_EQ(DiscReportJson(*read[0].model, discs[0]), DiscReportJson(ReadDiscModel(tree, discs[0], "en"), discs[0]));
  EXPECT_EQ(read[0].errorCode, 0);

  struct Broken {
    std::int32_t code;
    std::string text;
  };
  const Broken broken[] = {
      {2, "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"" + discs[1] + "\": BDMV/STREAM is missing"},
      {1, "No source folder or disc image: \"" + discs[2] + "\" does not exist"},
      {1, "No source folder or disc image: \"" + discs[3] + "\" is a file that holds no disc image"},
  };
  // The film that can be read comes first, so the expected failure i belongs to result i + 1.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(read[i + 1].model.has_value()) << discs[i + 1];
    EXPECT_EQ(read[i + 1].errorCode, broken[i].code) << discs[i + 1];
    EXPECT_EQ(read[i + 1].errorText, broken[i].text);
  }
}

// The library's rows: the main playlist's facts, and RFC 4180 quoting.
TEST(LibraryScanTest, CsvRowsAndTableRows) {
  struct Field {
    std::string text, written;
  };
  // Only a comma, a quote or a line break character brings quotes round the field, and quotes
  // inside are doubled. Other text, also beyond ASCII, stays as it is.
  for (const Field& f : {Field{"plain", "plain"}, Field{"", ""}, Field{"a,b", "\"a,b\""},
                         Field{"say \"hi\"", "\"say \"\"hi\"\"\""}, Field{"two\nlines", "\"two\nlines\""},
                         Field{"cr\r", "\"cr\r\""}, Field{"Film – 日本", "Film – 日本"}})
    EXPECT_EQ(CsvField(f.text), f.written) << f.text;

  TempFolder dir;
  bdgen::Disc film;
  film.clips = {{"00001", 61'440, 600}, {"00002", 6'144, 3}, {"00003", 12'288, 700}};
  // The languages and chapters are set on the shorter playlist, so they would show up in the row
  // if the wrong one were taken as the main title.
  film.playlists = {{"00001", {{"00001", {}}, {"00002", {}}}, {}, {"eng", "fra", "eng"}, {"deu"}, 5},
                    {"00002", {{"00003", {}}}, {}}};
  film.titles = {{"eng", "Film, \"the\""}};
  MakeDisc(dir.path() / "Film", film);
  SourceTree tree;
  ASSERT_EQ(tree.Open(dir.str() + "/Film"), SourceTree::Kind::Folder);
  const DiscModel model = ReadDiscModel(tree, dir.str() + "/Film", "en");
  // 00001 plays 603 s, 00002 700 s: the longer one is the main title.
  ASSERT_NE(model.Main(), nullptr);
  EXPECT_EQ(model.Main()->number, "00002");

  EXPECT_EQ(DiscCsvHeader(),
            "source,title,mainPlaylist,seconds,audio,subtitles,chapters,clipBytes,stereoscopic,uhd,hdr,exitCode,"
            "error\r\n");
  // The bytes are those of the main playlist's clip 00003 alone, 12288, and not the sum of all
  // three clips.
  EXPECT_EQ(DiscCsvRow(model, "D,1"), "\"D,1\",\"Film, \"\"the\"\"\",00002,700.000,eng,,1,12288,no,no,,0,\r\n");
  // The fields of the model stay empty but keep their commas, so the code and the text land below
  // exitCode and error.
  EXPECT_EQ(DiscErrorCsvRow("E", 2, "no \"STREAM\""), "E,,,,,,,,,,,2,\"no \"\"STREAM\"\"\"\r\n");

  // Index 1 is playlist 00002, the main title. Its second "eng" must vanish from the rows, with
  // the order of first appearance kept.
  film.playlists[1].audioLanguages = {"eng", "fra", "eng"};
  film.playlists[1].subtitleLanguages = {"deu", "fra"};
  film.playlists[1].chapters = 12;
  MakeDisc(dir.path() / "Film2", film);
  SourceTree tree2;
  ASSERT_EQ(tree2.Open(dir.str() + "/Film2"), SourceTree::Kind::Folder);
  const DiscModel model2 = ReadDiscModel(tree2, dir.str() + "/Film2", "en");
  EXPECT_EQ(DiscCsvRow(model2, "D"), "D,\"Film, \"\"the\"\"\",00002,700.000,eng fra,deu fra,12,12288,no,no,,0,\r\n");
  // The table is for reading: 700 seconds become 0:11:40, the bytes are grouped, and a dash stands
  // where the CSV row has "no".
  EXPECT_EQ(DiscTableRow(model2, "D"),
            (std::vector<std::string>{"D", "Film, \"the\"", "00002", "0:11:40", "eng,fra", "deu,fra", "12", "12,288",
                                      "-", "-"}));
  // An error row has as many cells as a disc's row, ten, with the code and reason together in the
  // last one.
  EXPECT_EQ(DiscErrorTableRow("E", 1, "gone"),
            (std::vector<std::string>{"E", "-", "-", "-", "-", "-", "-", "-", "-", "exit code 1: gone"}));
  // Columns are padded to their widest cell plus two spaces, so "A" gets four to match "Ccc". The
  // last column gets no padding, which leaves no spaces at the line ends.
  EXPECT_EQ(TextTable({{"A", "Bé"}, {"Ccc", "D"}}), "A    Bé\nCcc  D\n");
}

}  // namespace
}  // namespace sv::test
