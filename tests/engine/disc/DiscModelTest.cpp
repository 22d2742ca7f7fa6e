// The disc model: main title past decoys, titles, streams, clip users, on
// generated discs (folder and image) and on real navigation files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/DiscFixture.h"
#include "disc/DiscModel.h"
#include "disc/DiscReport.h"
#include "support/ImageFixture.h"
#include "support/TempFolder.h"
#include "bdgen.h"
#include "platform/UserLanguage.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using Names = std::vector<std::string>;

// The folder comes from the build as a macro. The tests that need these files skip themselves when
// they are not there.
fs::path RealFixtures() { return SARVO_REAL_FIXTURES_DIR; }

// Takes a disc folder or an image file alike. The tree ends with this function, and the model is
// used afterwards. With the default empty language, titles and chapter names come out in English
// where the disc has them.
DiscModel ReadModel(const std::string& root, std::string_view language = "") {
  SourceTree tree;
  tree.Open(root);
  return ReadDiscModel(tree, root, language);
}

// ---- Main title on playlists made here ----------------------------------

// A PlayItem: `seconds` of `clip` from `from` seconds on. Items that share
// clip, start and length are the same item.
struct Piece {
  std::string clip;
  std::uint32_t seconds;
  // The start is part of what makes an item: the same clip for the same seconds from another start
  // is a different item, which keeps a film cut from one long clip from looking like a loop.
  std::uint32_t from = 0;
};

// Builds a playlist in the state a successful read would leave it in, with no file behind it. The
// length is summed from the items, so it cannot disagree with them. The streams are blank audio
// entries, since only their number matters to the choice.
DiscPlaylist Made(const std::string& number, const std::vector<Piece>& items, std::size_t chapters = 1,
                  std::size_t streams = 1, std::vector<unsigned> titles = {}) {
  DiscPlaylist playlist;
  playlist.number = number;
  playlist.file = number + ".mpls";
  playlist.readable = true;
  for (const Piece& piece : items) {
    PlayItem item;
    item.clip = piece.clip;
    // Times are in ticks of PlaylistClock, 45,000 to the second. An item of 1,440 seconds from
    // second 1,440 on runs from tick 64,800,000 to tick 129,600,000.
    item.inTime = piece.from * PlaylistClock;
    item.outTime = item.inTime + piece.seconds * PlaylistClock;
    playlist.ticks += item.Duration();
    playlist.items.push_back(item);
  }
  playlist.chapters = chapters;
  playlist.audio.resize(streams);
  playlist.titles = std::move(titles);
  return playlist;
}

// The same item `count` times.
std::vector<Piece> Repeated(const std::string& clip, std::uint32_t seconds, std::size_t count) {
  // All copies start at 0 and have the same clip and length, so they count as one item repeated.
  // 3,000 copies of 3 seconds make 9,000 seconds, longer than the 6,616-second film they are set
  // against.
  return std::vector<Piece>(count, {clip, seconds});
}

// Gives a length that whole seconds cannot express. Only the first item is adjusted, so the
// playlist must have exactly one for items and total to agree. 7,200 seconds less 44,999 ticks is
// one tick inside the one-second margin.
DiscPlaylist WithTicks(DiscPlaylist playlist, std::uint64_t ticks) {
  playlist.items.front().outTime = playlist.items.front().inTime + static_cast<std::uint32_t>(ticks);
  playlist.ticks = ticks;
  return playlist;
}

// The items keep naming the clips; the list is what marks them as absent, and its order is the
// order in which the reason names them.
DiscPlaylist Missing(DiscPlaylist playlist, std::vector<std::string> clips) {
  playlist.missingClips = std::move(clips);
  return playlist;
}

// Sixty playlists of one length playing the same five pieces in different
// orders; Title 1 plays the 38th.
std::vector<DiscPlaylist> Obfuscated() {
  std::vector<DiscPlaylist> playlists;
  std::vector<std::uint32_t> order{0, 1, 2, 3, 4};
  // The order moves on in the loop's increment, so the first playlist plays the pieces sorted.
  // Five pieces have 120 orders, so all 60 playlists differ in their items while each lasts 5 *
  // 1,440 = 7,200 seconds.
  for (std::uint32_t i = 0; i < 60; ++i, std::next_permutation(order.begin(), order.end())) {
    std::vector<Piece> pieces;
    for (std::uint32_t k : order) pieces.push_back({"00100", 1440, k * 1440});
    char number[8];
    // The numbers run from 00100 to 00159. Index 37, the one given Title 1, becomes 00137, which
    // is the number the case table expects.
    std::snprintf(number, sizeof number, "%05u", 100 + i);
    playlists.push_back(Made(number, pieces, 24, 3, i == 37 ? std::vector<unsigned>{1} : std::vector<unsigned>{}));
  }
  return playlists;
}

// Unlike Made, this does not set readable, and there are no items. The error text reappears in the
// reason after "cannot be read: ".
DiscPlaylist Unreadable(const std::string& number) {
  DiscPlaylist playlist;
  playlist.number = number;
  playlist.error = "cut short or damaged";
  return playlist;
}

// An empty main means that no playlist may be chosen. The reasons need not cover every playlist:
// one that is not listed must still have a reason, but its wording is not checked.
struct MainTitleCase {
  const char* name;
  std::vector<DiscPlaylist> playlists;
  std::optional<std::string> main;
  std::vector<std::pair<std::string, std::string>> reasons;  // number -> passedOver
};

class MainTitleTest : public testing::TestWithParam<MainTitleCase> {};

TEST_P(MainTitleTest, ChoosesAndSaysWhy) {
  // A copy, because ChooseMainTitle writes its verdicts into the playlists and the parameter
  // itself is const.
  MainTitleCase c = GetParam();
  ChooseMainTitle(c.playlists);
  std::optional<std::string> main;
  for (const DiscPlaylist& playlist : c.playlists) {
    if (playlist.main) {
      // At this point main still holds what earlier playlists set, so it must be empty; a second
      // main title is reported here before it overwrites the first.
      EXPECT_FALSE(main) << "two main titles";
      main = playlist.number;
      EXPECT_TRUE(playlist.passedOver.empty());
      EXPECT_FALSE(playlist.mainReason.empty());
    } else {
      // Every playlist ends up either as the main title with a mainReason or passed over with a
      // reason, never with neither.
      EXPECT_FALSE(playlist.passedOver.empty()) << playlist.number << " has no reason";
    }
  }
  EXPECT_EQ(main, c.main);
  for (const auto& [number, reason] : c.reasons) {
    const auto found = std::find_if(c.playlists.begin(), c.playlists.end(),
                                    [&](const DiscPlaylist& p) { return p.number == number; });
    // A number that is not in the row's own playlists is a mistake in the table, and stopping here
    // keeps the line below from using the end iterator.
    ASSERT_NE(found, c.playlists.end()) << number;
    EXPECT_EQ(found->passedOver, reason) << number;
  }
}

// The rows set one rule against another. Three equal items are kept while four are a repeat, and
// the 800-second item of the same clip does not count among those four. A title decides only
// within one second: 7,200 against 7,198 seconds stays with the longer one. Playlists under a
// minute drop out only while a longer one is there. Equal lengths go to more chapters, then more
// streams, then the earlier place.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainTitleTest,
    testing::Values(
        MainTitleCase{"decoyLongerThanTheFilm",
                      {Made("00001", {{"00006", 6616}}, 18), Made("00002", Repeated("00004", 3, 3000))},
                      "00001",
                      {{"00002", "repeats 00004 3,000 times"}}},
        MainTitleCase{"aFewRepeatsAreKept",
                      {Made("00001", {{"00003", 600}, {"00021", 100}, {"00021", 100}, {"00021", 100}}),
                       Made("00002", {{"00005", 800}, {"00005", 100}, {"00005", 100}, {"00005", 100},
                                      {"00005", 100}})},
                      "00001",
                      {{"00002", "repeats 00005 4 times"}}},
        // Seamless branching: one clip over four different ranges is a film,
        // not a loop; the trailer beside it is not the main title.
        MainTitleCase{"rangesOfOneClipAreNoRepeat",
                      {Made("00001", {{"00100", 1800, 0}, {"00100", 1700, 1800}, {"00100", 1900, 3500},
                                      {"00100", 1600, 5400}}),
                       Made("00002", {{"00200", 150}})},
                      "00001",
                      {{"00002", "shorter than 00001"}}},
        MainTitleCase{"sameItemsMoreChaptersThenStreamsKeepThePlace",
                      {Made("00001", {{"00001", 5000}, {"00002", 2000}}, 1, 2),
                       Made("00002", {{"00001", 5000}, {"00002", 2000}}, 24, 5),
                       Made("00003", {{"00001", 5000}, {"00002", 2000}}, 24, 6),
                       Made("00005", {{"00002", 2000}, {"00001", 5000}})},
                      "00003",
                      {{"00001", "same items as 00003"},
                       {"00002", "same items as 00003"},
                       {"00005", "as long as 00003, fewer chapters"}}},
        MainTitleCase{"sameItemsATitlesCopyBeforeTheFirst",
                      {Made("00001", {{"00001", 5000}}, 8, 2), Made("00002", {{"00001", 5000}}, 8, 2, {3}),
                       Made("00003", {{"00001", 5000}}, 8, 2, {1})},
                      "00003",
                      {{"00001", "same items as 00003"}, {"00002", "same items as 00003"}}},
        MainTitleCase{"aMissingClipOrAnUnreachableNameIsNotPlayable",
                      {Missing(Made("00001", {{"00001", 9000}}), {"00001"}),
                       Missing(Made("00002", {{"00001", 9000}, {"00003", 10}}), {"00001", "00003"}),
                       Made("00800_4Angle", {{"00004", 8000}}), Made("00003", {{"00002", 7000}})},
                      "00003",
                      {{"00001", "clip 00001 is not on the disc"},
                       {"00002", "clips 00001, 00003 are not on the disc"},
                       {"00800_4Angle", "no player plays it: 00800_4Angle.mpls is not a five-digit name"}}},
        MainTitleCase{"obfuscatedTheTitlesChoice", Obfuscated(), "00137",
                      {{"00100", "within 1 s of 00137, which Title 1 plays"}}},
        MainTitleCase{"titleOneBeforeOthersWithinASecond",
                      {Made("00001", {{"00001", 7200}}, 9, 9), Made("00002", {{"00002", 7200}}, 1, 1, {2}),
                       WithTicks(Made("00003", {{"00003", 7200}}, 1, 1, {1, 2}), 7200 * PlaylistClock - 44'999)},
                      "00003",
                      {{"00001", "within 1 s of 00003, which Title 1 plays"},
                       {"00002", "within 1 s of 00003, which Title 1 plays before Title 2"}}},
        MainTitleCase{"aTitleDoesNotOutweighMoreThanASecond",
                      {Made("00001", {{"00001", 7200}}), Made("00002", {{"00002", 7198}}, 1, 1, {1})},
                      "00001",
                      {{"00002", "shorter than 00001"}}},
        MainTitleCase{"shortOnesWhileALongerIsThere",
                      {WithTicks(Made("00000", {{"00001", 59}}, 40, 20), MainTitleShortTicks - 30),
                       Made("00001", {{"00002", 61}})},
                      "00001",
                      {{"00000", "only 0:00:59 long"}}},  // 59.9993 s: not "0:01:00"
        MainTitleCase{"allShortTheLongestWins",
                      {Made("00000", {{"00001", 12}}), Made("00001", {{"00002", 30}})},
                      "00001",
                      {{"00000", "shorter than 00001"}}},
        MainTitleCase{"chaptersThenStreamsThenTheFirst",
                      {Made("00001", {{"00001", 3600}}, 10, 2), Made("00002", {{"00002", 3600}}, 12, 1),
                       Made("00003", {{"00003", 3600}}, 12, 3), Made("00004", {{"00004", 3600}}, 12, 3),
                       Made("00005", {{"00005", 3599}}, 99, 99)},
                      "00003",
                      {{"00001", "as long as 00003, fewer chapters"},
                       {"00002", "as long as 00003 with as many chapters, fewer streams"},
                       {"00004", "as long as 00003 with as many chapters and streams, later in order"},
                       {"00005", "shorter than 00003"}}},
        MainTitleCase{"unreadableAndEmptyAreLeftOut",
                      {Unreadable("00001"), Made("00002", {}), Made("00003", {{"00001", 100}})},
                      "00003",
                      {{"00001", "cannot be read: cut short or damaged"}, {"00002", "plays nothing"}}},
        MainTitleCase{"nothingLeftNoMainTitle",
                      {Made("00001", Repeated("00001", 2, 100)), Unreadable("00002")},
                      std::nullopt,
                      {{"00001", "repeats 00001 100 times"}}}),
    [](const testing::TestParamInfo<MainTitleCase>& param) { return std::string(param.param.name); });

TEST(MainTitleReasonTest, SaysHowManyWereLeftOfHowMany) {
  std::vector<DiscPlaylist> disc{Made("00001", {{"00001", 6000}}), Made("00002", {{"00002", 5000}}),
                                 Made("00003", {{"00003", 10}}),   Made("00004", Repeated("00004", 3, 300)),
                                 Made("00005", {}),                Unreadable("00006"),
                                 Made("00007", {{"00001", 6000}})};
  ChooseMainTitle(disc);
  // Of the seven, 00003 is short, 00004 repeats, 00005 is empty and 00006 cannot be read. 00007
  // plays the same items as 00001 and is not counted a second time, which leaves 2.
  EXPECT_EQ(disc[0].mainReason, "the longest of the 2 playlists left after the decoys and short ones (of 7)");

  std::vector<DiscPlaylist> one{Made("00001", {{"00001", 6000}}, 1, 1, {1}), Made("00002", {{"00002", 10}})};
  ChooseMainTitle(one);
  // With one playlist left there was nothing to weigh, so the reason does not mention Title 1
  // although it plays this playlist.
  EXPECT_EQ(one[0].mainReason, "the only playlist left after the decoys and short ones (of 2)");

  std::vector<DiscPlaylist> titled = Obfuscated();
  ChooseMainTitle(titled);
  // All 60 count as left, since the same pieces in another order are not the same items. The
  // sentence gives both grounds: the title, and a length within a second of the longest.
  EXPECT_EQ(titled[37].mainReason,
            "played by Title 1, within 1 s of the longest of the 60 playlists left after the decoys and short ones "
            "(of 60)");
}

// ---- Titles and the JSON text ---------------------------------------------

TEST(DiscTitleTest, NameInsideTitleWithEntitiesAndAnyPrefix) {
  // The first name with text inside a title wins, whatever the prefix; empty names, XML comments
  // and names outside a title are passed over. Blanks are trimmed at the ends only, so "Two
  // words" keeps both of its spaces. &#72;&#x49; becomes HI, while an unknown entity and &#0; stay
  // as written. A name that is cut off gives no title at all.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"<di:title><di:name>Film</di:name></di:title>", "Film"},
      {"<title>\n  <name>  Two  words \n</name></title>", "Two  words"},
      {"<x:title><x:name>A &amp; B &lt;C&gt; &#72;&#x49; &#x65e5; &bogus; &#0;</x:name></x:title>",
       "A & B <C> HI \xE6\x97\xA5 &bogus; &#0;"},
      {"<!-- <di:title><di:name>Not this</di:name></di:title> -->"
       "<di:title><di:name>This</di:name></di:title>",
       "This"},
      {"<di:description><di:name>Outside</di:name></di:description><di:title><di:name>Inside</di:name></di:title>",
       "Inside"},
      {"<di:title><di:name/><di:name></di:name><di:name>Third</di:name></di:title>", "Third"},
      {"<di:title></di:title><di:name>After</di:name>", std::nullopt},
      {"<di:title><di:name>Cut sho", std::nullopt},
      {"<di:title><di:name", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [xml, title] : cases) EXPECT_EQ(TitleFromDiscLibrary(xml), title) << xml;
}

TEST(DiscTitleTest, ChapterNamesInsideChapters) {
  // Unlike a title, an empty chapter name is kept as an empty string, because a name's place in
  // the list says which chapter it belongs to. Dropping it would move every later name one chapter
  // forward. A name that is cut off is left out.
  const std::vector<std::pair<std::string, Names>> cases{
      {"<tn:chapters><tn:name>One</tn:name><tn:name/><tn:name> Two &amp; a half </tn:name></tn:chapters>",
       {"One", "", "Two & a half"}},
      {"<name>Outside</name><x:chapters><!-- <x:name>No</x:name> --><x:name>In</x:name></x:chapters><name>Out</name>",
       {"In"}},
      {"<tn:chapters><tn:name>Cut", {}},
      {"", {}},
  };
  for (const auto& [xml, names] : cases) EXPECT_EQ(ChapterNamesFromTitleInfo(xml), names) << xml;
}

TEST(DiscTitleTest, UsersLanguageThenEnglishThenTheFirst) {
  // The picture and the two-letter bdmt_xx.xml are there to be left out: they are no title files,
  // and no result may contain them.
  const Names files{"bdmt_jpn.xml", "bdmt_ger.xml", "bdmt_eng.xml", "bdmt_fra.xml", "thumb_S.jpg", "bdmt_xx.xml"};
  // German comes first as the user's language, English second, and the rest follow by name. The
  // disc writes ger, while the user's language may arrive as de or deu, and both must find it.
  EXPECT_EQ(TitleFilesInOrder(files, "de"), (Names{"bdmt_ger.xml", "bdmt_eng.xml", "bdmt_fra.xml", "bdmt_jpn.xml"}));
  EXPECT_EQ(TitleFilesInOrder(files, "deu"), TitleFilesInOrder(files, "de"));
  EXPECT_EQ(TitleFilesInOrder(files, "fre").front(), "bdmt_fra.xml");
  EXPECT_EQ(TitleFilesInOrder(files, "JPN").front(), "bdmt_jpn.xml");
  EXPECT_EQ(TitleFilesInOrder(files, "").front(), "bdmt_eng.xml");
  // A language the disc does not have gives the same first choice as no language at all.
  EXPECT_EQ(TitleFilesInOrder(files, "ko").front(), "bdmt_eng.xml");
  EXPECT_EQ(TitleFilesInOrder({"bdmt_zho.xml", "bdmt_jpn.xml"}, ""), (Names{"bdmt_jpn.xml", "bdmt_zho.xml"}));
  // What stands between bdmt_ and .xml must be a language code, so a name holding a path is
  // dropped, as is one with nothing there.
  EXPECT_TRUE(TitleFilesInOrder({"bdmt_../x.xml", "BDMT_.xml"}, "").empty());
}

TEST(UserLanguageTest, FirstSetVariableItsLanguagePart) {
  // The names stand in the order in which the variables are consulted, and each row's values
  // follow that same order by index.
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved;
  // The values are copied into strings because a later setenv may invalidate the pointer getenv
  // gave. An empty optional keeps a variable that was not set apart from one set to nothing, so
  // that the end of the test can restore either.
  for (const char* name : names) saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
  struct Case {
    std::vector<const char*> values;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; nullptr: not set
    std::string language;
  };
  // An empty variable counts as not set, so the third row goes on to LC_ALL and gives pt. A C
  // locale does count as set and ends the search with no language, even though LANG says German.
  // From a list such as ja:en the first entry is taken.
  const std::vector<Case> cases{
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "de"},
      {{"ja:en", "fr_FR", nullptr, "de_DE"}, "ja"},
      {{"", "pt_BR@euro", "it_IT", nullptr}, "pt"},
      {{nullptr, nullptr, "C", "de_DE"}, ""},
      {{nullptr, nullptr, nullptr, "POSIX"}, ""},
      {{nullptr, nullptr, nullptr, "fil_PH.UTF-8"}, "fil"},
      {{nullptr, nullptr, nullptr, nullptr}, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (c.values[i]) setenv(names[i], c.values[i], 1);
      else unsetenv(names[i]);
    }
    // A failed check must not leave the test early, or the changed environment would stay for the
    // tests that follow; hence EXPECT here and the restoring loop below.
    EXPECT_EQ(UserLanguage(), c.language) << c.language;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST(JsonStringTest, EscapesAndReplacesWhatIsNoUtf8) {
  // Strings with a zero byte or control bytes are given with their length, since a plain literal
  // would end at the zero. Each byte that cannot be decoded becomes its own U+FFFD, so the four
  // bytes F4 90 80 80 give four of them and the two of a cut sequence give two. Valid UTF-8 and
  // the slash pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain", "\"plain\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {std::string("\n\t\r\x01\x1f\x7f", 6), "\"\\n\\t\\r\\u0001\\u001f\\u007f\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"\xE5\x90\x8D \xF0\x9F\x8E\xAC", "\"\xE5\x90\x8D \xF0\x9F\x8E\xAC\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xE5\x90", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // cut short
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << text;
}

TEST(DiscPlaylistTest, SecondsToTheMillisecond) {
  // 45 ticks are one millisecond, and the text is rounded to the nearest one: 22 ticks are 0.49 ms
  // and give 0.000, while 23 are 0.51 ms and give 0.001.
  const std::vector<std::pair<std::uint64_t, std::string>> cases{
      {0, "0.000"}, {45, "0.001"}, {22, "0.000"}, {23, "0.001"}, {297'702'405, "6615.609"}, {45'000, "1.000"}};
  for (const auto& [ticks, text] : cases) {
    DiscPlaylist playlist;
    playlist.ticks = ticks;
    EXPECT_EQ(playlist.SecondsText(), text) << ticks;
  }
}

// ---- Generated discs ------------------------------------------------------

// A film of 1:50:16 with chapters, languages, a SubPath and a title in two
// languages, beside a decoy longer than it, a copy of it and a short extra.
bdgen::Disc DecoyDisc() {
  // A clip is given as its name, its bytes and its seconds. Byte counts and playing times are
  // independent, so small files can stand for a long film.
  bdgen::Disc disc;
  disc.clips = {{"00001", 1'000'003, 6616}, {"00002", 4'096, 10}, {"00004", 2'048, 3}, {"00005", 70'000, 2}};
  // The fields are number, items, SubPath clips, audio languages, subtitle languages and chapters.
  // 00003 plays 3 seconds 3,000 times, 9,000 seconds against the film's 6,616. In 00005 the inner
  // list names the clip of a second angle.
  disc.playlists = {
      {"00001", {{"00001", {}}}, {{"00005"}}, {"jpn", "eng"}, {"jpn", "eng", "zho"}, 18},
      {"00002", {{"00002", {}}}, {}},
      {"00003", std::vector<bdgen::PlayItem>(3000, {"00004", {}}), {}},
      {"00004", {{"00001", {}}}, {}, {"fra"}, {}, 3},
      {"00005", {{"00002", {"00005"}}, {"00006", {}}}, {}},  // 00006 is on no disc
  };
  disc.titles = {{"jpn", "\xE5\x90\x8D\xE6\x8E\xA2\xE5\x81\xB5"}, {"eng", "Detective & Co"}};
  return disc;
}

// The folder and the image made from it are built once for the suite and shared by its tests, so a
// test here may only read them; one that changes the disc needs a folder of its own.
class GeneratedDiscTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    test::MakeDisc(Folder(), DecoyDisc());
    ASSERT_TRUE(test::MakeImage(Folder(), Image()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Folder() { return (dir_->path() / "Disc").string(); }
  static std::string Image() { return (dir_->path() / "Disc.iso").string(); }
  static TempFolder* dir_;
};

TempFolder* GeneratedDiscTest::dir_ = nullptr;

TEST_F(GeneratedDiscTest, MainTitleReasonsStreamsAndUsers) {
  const DiscModel model = ReadModel(Folder());
  // Playlists that are passed over stay in the model, each with its reason, so all five are
  // counted.
  ASSERT_EQ(model.playlists.size(), 5u);
  ASSERT_NE(model.Main(), nullptr);
  EXPECT_EQ(model.Main()->number, "00001");

  // The playlist must be in the model, as its pointer is followed without a check; the assertions
  // above already require Main() to be 00001.
  const DiscPlaylist& film = *model.FindPlaylist("00001");
  EXPECT_EQ(film.SecondsText(), "6616.000");
  EXPECT_EQ(film.chapters, 18u);
  EXPECT_EQ(film.clips, Names{"00001"});
  EXPECT_EQ(film.subPathClips, Names{"00005"});
  ASSERT_EQ(film.video.size(), 1u);
  EXPECT_EQ(film.video[0].coding, "AVC");
  EXPECT_EQ(film.video[0].format, "1080p");
  ASSERT_EQ(film.audio.size(), 2u);
  EXPECT_EQ(film.audio[0].coding, "AC-3");
  EXPECT_EQ(film.audio[0].language, "jpn");
  EXPECT_EQ(film.audio[1].language, "eng");
  ASSERT_EQ(film.subtitles.size(), 3u);
  EXPECT_EQ(film.subtitles[2].language, "zho");
  EXPECT_EQ(film.subtitles[2].coding, "PGS");

  EXPECT_EQ(model.FindPlaylist("00002")->passedOver, "only 0:00:10 long");
  EXPECT_EQ(model.FindPlaylist("00003")->passedOver, "repeats 00004 3,000 times");
  EXPECT_EQ(model.FindPlaylist("00003")->SecondsText(), "9000.000");  // longer than the film
  // 00004 has another audio language and fewer chapters than the film, yet it counts as a copy,
  // because the comparison looks at the items alone.
  EXPECT_EQ(model.FindPlaylist("00004")->passedOver, "same items as 00001");
  // The count includes the normal angle, while angleClips lists only the further ones: one extra
  // clip, two angles.
  EXPECT_EQ(model.FindPlaylist("00005")->angles, 2u);
  EXPECT_EQ(model.FindPlaylist("00005")->angleClips, Names{"00005"});

  // Four clips are on the disc; the fifth is 00006, which only a playlist names. It stays in the
  // list so that its users can be shown, and its missing size tells it from an empty clip.
  ASSERT_EQ(model.clips.size(), 5u);
  EXPECT_EQ(model.FindClip("00001")->bytes, 1'000'003u);
  EXPECT_EQ(model.FindClip("00001")->playlists, (Names{"00001", "00004"}));
  // Use as an angle counts as being played by the playlist, while use by a SubPath is kept in a
  // list of its own, so one clip can appear in both.
  EXPECT_EQ(model.FindClip("00005")->playlists, Names{"00005"});            // an angle
  EXPECT_EQ(model.FindClip("00005")->subPathPlaylists, Names{"00001"});     // and a SubPath
  EXPECT_EQ(model.FindClip("00006")->bytes, std::nullopt);                  // named, not there
  EXPECT_EQ(model.FindClip("00006")->playlists, Names{"00005"});
}

TEST_F(GeneratedDiscTest, TitleInTheUsersLanguage) {
  EXPECT_EQ(ReadModel(Folder(), "ja").title, "\xE5\x90\x8D\xE6\x8E\xA2\xE5\x81\xB5");
  EXPECT_EQ(ReadModel(Folder(), "ja").titleLanguage, "jpn");
  // The disc has no German title, so English is used. The ampersand also shows that the name
  // survives being written to XML and read back.
  EXPECT_EQ(ReadModel(Folder(), "de").title, "Detective & Co");
  EXPECT_EQ(ReadModel(Folder(), "").titleLanguage, "eng");
}

TEST_F(GeneratedDiscTest, ImageReportsAsItsFolder) {
  // Both reports get the same name, DISC, so the differing paths of folder and image cannot make
  // the texts differ.
  const std::string fromFolder = DiscReportJson(ReadModel(Folder(), "ja"), "DISC");
  const std::string fromImage = DiscReportJson(ReadModel(Image(), "ja"), "DISC");
  EXPECT_EQ(fromImage, fromFolder);
  EXPECT_NE(fromFolder.find("\"mainPlaylist\": \"00001\""), std::string::npos) << fromFolder;
  EXPECT_EQ(DiscReportText(ReadModel(Image()), "DISC"), DiscReportText(ReadModel(Folder()), "DISC"));
}

// A 3D disc: its film plays 00001 with the dependent view 00002 (and its SSIF
// file), beside a 2D copy of it and a trailer; index.bdmv says 3D, Title 1
// plays the 3D film through a jump, Title 2 plays the 2D one, Title 3 is BD-J
// and Title 4 names its playlist by a register.
bdgen::Disc StereoDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 60'000, 5400}, {"00002", 30'000, 5400}, {"00003", 9'000, 150}};
  // The subtitles name French twice, once as fre and once as fra, which the text report must
  // gather into one language.
  bdgen::Playlist film{"00010", {{"00001", {}}}, {}, {"eng", "fra"}, {"fre", "eng", "fra"}, 12};
  film.dependentView = {"00002"};
  // The flat copy has the film's items and chapters but one subtitle stream fewer, and it names no
  // dependent view.
  bdgen::Playlist flat{"00011", {{"00001", {}}}, {}, {"eng", "fra"}, {"fre", "eng"}, 12};
  disc.playlists = {film, flat, {"00012", {{"00003", {}}}, {}}};
  // The flags after the playlist number stand for BD-J, a jump and a register, in that order. The
  // third title has an empty number because it is BD-J and names no playlist here.
  disc.navigation = {{"00010", false, true}, {"00011"}, {"", true}, {"00012", false, false, true}};
  disc.stereoscopic = true;
  disc.ssif = {{"00001", 90'000}};
  // Four names are given for a film of twelve chapters, the third of them empty, so the test also
  // shows that gaps are carried through as they are.
  disc.chapterNames = {{"eng", "00010", {"Opening", "R&D", "", "End"}},
                       {"fra", "00010", {"Ouverture", "R&D", "", "Fin"}},
                       {"jpn", "00012", {"予告"}}};
  return disc;
}

TEST(DiscModelTest, StereoDiscDependentViewTitlesAndSsif) {
  TempFolder dir;
  test::MakeDisc(dir.path(), StereoDisc());
  const DiscModel model = ReadModel(dir.str());
  EXPECT_TRUE(model.navigation) << model.navigationError;
  EXPECT_TRUE(model.stereoscopic);
  ASSERT_EQ(model.titles.size(), 4u);
  EXPECT_EQ(model.titles[0].playlists, Names{"00010"});  // through JumpObject
  EXPECT_EQ(model.titles[1].playlists, Names{"00011"});
  EXPECT_EQ(model.titles[2].kind, "BD-J");
  // A playlist named by a register cannot be told from the navigation files alone, so the list
  // stays empty and fromRegister says why.
  EXPECT_TRUE(model.titles[3].playlists.empty());
  EXPECT_TRUE(model.titles[3].fromRegister);
  EXPECT_EQ(model.BdjTitleCount(), 1u);

  const DiscPlaylist& film = *model.FindPlaylist("00010");
  EXPECT_EQ(film.dependentClips, Names{"00002"});
  // The base view's clip comes first and the dependent one after it; clips by itself does not hold
  // the dependent view.
  EXPECT_EQ(film.ClipsWithDependentView(), (Names{"00001", "00002"}));
  ASSERT_EQ(film.stereoVideo.size(), 1u);
  EXPECT_EQ(film.stereoVideo[0].coding, "MVC");
  EXPECT_EQ(film.titles, std::vector<unsigned>{1});
  EXPECT_TRUE(model.FindPlaylist("00011")->dependentClips.empty());
  // Same length, chapters and streams: Title 1's playlist is the main title.
  EXPECT_TRUE(film.main) << film.passedOver;
  // The dependent view is not part of the items being compared, so the 3D film and its 2D copy
  // count as the same items.
  EXPECT_EQ(model.FindPlaylist("00011")->passedOver, "same items as 00010");
  // The clip keeps the playlists that use it as a dependent view apart from those that play it
  // directly.
  EXPECT_EQ(model.FindClip("00002")->dependentPlaylists, Names{"00010"});
  ASSERT_EQ(model.ssif.size(), 1u);
  EXPECT_EQ(model.ssif[0].name, "00001.ssif");
  EXPECT_EQ(model.ssif[0].bytes, 90'000u);
  EXPECT_EQ(film.chapterNames, (Names{"Opening", "R&D", "", "End"}));  // English without the user's
  EXPECT_EQ(film.chapterNamesLanguage, "eng");
  EXPECT_EQ(ReadModel(dir.str(), "fr").FindPlaylist("00010")->chapterNames.front(), "Ouverture");
  // Neither German nor English names exist for 00012, so the Japanese ones are used.
  EXPECT_EQ(ReadModel(dir.str(), "de").FindPlaylist("00012")->chapterNamesLanguage, "jpn");  // the only one
  EXPECT_TRUE(model.FindPlaylist("00011")->chapterNames.empty());

  std::string read;
  ASSERT_NO_THROW(read = test::ReadFile(dir.path() / "BDMV/PLAYLIST/00010.mpls"));
  // The parser is also tried on the playlist's bytes directly; a 2D playlist gives an empty list.
  EXPECT_EQ(DependentViewClipNames(read), Names{"00002"});
  EXPECT_TRUE(DependentViewClipNames(test::ReadFile(dir.path() / "BDMV/PLAYLIST/00011.mpls")).empty());

  const std::string text = DiscReportText(model, "DISC");
  // Codes as the disc writes them, one language for "fre" and "fra".
  EXPECT_NE(text.find("audio eng (1), fra (1), subtitles fre/fra (2), eng (1)"), std::string::npos) << text;
  // The one BD-J title is included in the four and is not added to them.
  EXPECT_NE(text.find("Disc:    index 0200, 4 titles (1 BD-J), 3D, 1 SSIF files"), std::string::npos) << text;
}

// UHD: HEVC 2160p with HDR10, HDR10+ and Dolby Vision (with its enhancement
// layer), each on a playlist of its own; the film plays a 10 s logo first.
TEST(DiscModelTest, UhdDynamicRangeAndTheLongestItemsStreams) {
  TempFolder dir;
  bdgen::Disc disc;
  disc.clips = {{"00001", 9'000, 10}, {"00002", 90'000, 7000}};
  const bdgen::Video hdr10{0x24, 8, 1, 1, 2, false};
  // The 10-second logo comes first and the 7,000-second film second, so streams read from the
  // first item would belong to the wrong one.
  bdgen::Playlist film{"00001", {{"00001", {}}, {"00002", {}}}, {}, {"eng", "fra", "deu"}, {"eng", "fre"}, 20, hdr10};
  film.version = "0300";
  // The other two playlists are copies with a single thing changed, so any difference in the
  // result comes from that one flag.
  bdgen::Playlist plus = film;
  plus.number = "00002";
  plus.video.hdrPlus = true;
  bdgen::Playlist vision = film;
  vision.number = "00003";
  vision.dolbyVisionLayer = true;
  disc.playlists = {film, plus, vision};
  test::MakeDisc(dir.path(), disc);
  const DiscModel model = ReadModel(dir.str());
  const DiscPlaylist& hdr = *model.FindPlaylist("00001");
  EXPECT_EQ(hdr.version, "0300");
  // An index counted from 0: the streams are those of the second item, the longest.
  EXPECT_EQ(hdr.streamsItem, 1u);
  ASSERT_EQ(hdr.video.size(), 1u);
  EXPECT_EQ(hdr.video[0].coding + " " + hdr.video[0].format + " " + hdr.video[0].rate, "HEVC 2160p 23.976");
  EXPECT_EQ(hdr.video[0].dynamicRange, "HDR10");
  EXPECT_EQ(hdr.video[0].colourSpace, "BT.2020");
  EXPECT_EQ(model.FindPlaylist("00002")->video[0].dynamicRange, "HDR10+");
  const DiscPlaylist& dv = *model.FindPlaylist("00003");
  // The enhancement layer is listed apart from the main video, so a Dolby Vision playlist still
  // has its ordinary video entry, and a playlist without the layer has an empty list.
  ASSERT_EQ(dv.enhancementLayers.size(), 1u);
  EXPECT_EQ(dv.enhancementLayers[0].dynamicRange, "Dolby Vision");
  EXPECT_EQ(dv.enhancementLayers[0].format, "1080p");
  EXPECT_TRUE(hdr.enhancementLayers.empty());
}

TEST(DiscModelTest, CutAndOversizedPlaylistsAreKeptWithTheirError) {
  TempFolder dir;
  bdgen::Disc disc;
  disc.clips = {{"00001", 1000, 300}};
  disc.playlists = {{"00001", {{"00001", {}}}, {}}, {"00002", {{"00001", {}}}, {}}, {"00003", {{"00001", {}}}, {}}};
  test::MakeDisc(dir.path(), disc);
  const fs::path playlists = dir.path() / "BDMV" / "PLAYLIST";
  // Three bytes are missing at the end, so the file still begins as a valid playlist and the
  // damage shows only when the reader comes to its end.
  fs::resize_file(playlists / "00002.mpls", fs::file_size(playlists / "00002.mpls") - 3);
  // The file grows to one byte more than the limit, 4,194,305 against 4,194,304, so it must be
  // refused for its size.
  fs::resize_file(playlists / "00003.mpls", MaxPlaylistFile + 1);
  test::WriteFile(playlists / "notes.txt", "not a playlist");
  const DiscModel model = ReadModel(dir.str());
  // The text file is not counted, while the two damaged playlists are: they stay in the list with
  // their reason and do not keep 00001 from being chosen.
  ASSERT_EQ(model.playlists.size(), 3u);
  EXPECT_EQ(model.Main()->number, "00001");
  EXPECT_FALSE(model.playlists[1].readable);
  EXPECT_EQ(model.playlists[1].passedOver, "cannot be read: cut short or damaged");
  EXPECT_EQ(model.playlists[2].passedOver, "cannot be read: larger than 4,194,304 bytes");
  EXPECT_EQ(model.title, std::nullopt);
}

// ---- Real navigation files ------------------------------------------------

// conan-zero as a disc (its tree has no STREAM folder) with a decoy that
// repeats the clip of its menu playlist 3,000 times, 3 seconds each: 2:30:00,
// longer than the film.
TEST(RealDiscModelTest, ConanZeroPastADecoy) {
  const fs::path real = RealFixtures() / "chaptertool/conan-zero";
  if (!fs::exists(real)) GTEST_SKIP() << "no real fixtures at " << RealFixtures();
  TempFolder dir;
  // The test adds a folder and a playlist, so it works on a copy and leaves the fixtures as they
  // are.
  fs::copy(real, dir.path(), fs::copy_options::recursive);
  // The folder stays empty, so none of the clips the playlists name is there; the test still
  // expects the film to be chosen.
  fs::create_directory(dir.path() / "BDMV" / "STREAM");
  // The disc is read once before the decoy is added, to show that the choice was right without it
  // and stays the same with it.
  const DiscModel plain = ReadModel(dir.str());
  ASSERT_NE(plain.Main(), nullptr);
  EXPECT_EQ(plain.Main()->number, "00001");

  bdgen::Playlist decoy{"00800", std::vector<bdgen::PlayItem>(3000, {"00004", {}}), {}};
  test::WriteFile(dir.path() / "BDMV/PLAYLIST/00800.mpls",
                  bdgen::MplsBytes(decoy, {{"00004", 1, static_cast<std::uint32_t>(3)}}));
  const DiscModel model = ReadModel(dir.str());
  ASSERT_NE(model.Main(), nullptr);
  EXPECT_EQ(model.Main()->number, "00001");
  // The decoy really is longer, 9,000 seconds against 6,615.609, so it can only have lost because
  // of its repeats.
  EXPECT_GT(model.FindPlaylist("00800")->ticks, model.Main()->ticks);
  EXPECT_EQ(model.FindPlaylist("00800")->passedOver, "repeats 00004 3,000 times");

  // Read by hand from 00001.mpls: the PlayItem at 0x44 runs from IN_time
  // 0x0B4289B0 to OUT_time 0x1D011DB5; its STN_table at 0x66 lists one video
  // stream (coding 0x1B, format 6), four audio streams (0x83 "jpn", then
  // 0x80 "jpn" three times) and one subtitle stream (0x90 "jpn").
  const DiscPlaylist& film = *model.Main();
  // The difference is 297,702,405 ticks, and at 45 ticks to the millisecond that is exactly
  // 6,615,609 ms, the text expected on the next line.
  EXPECT_EQ(film.ticks, 0x1D011DB5u - 0x0B4289B0u);
  EXPECT_EQ(film.SecondsText(), "6615.609");
  EXPECT_EQ(film.chapters, 18u);
  EXPECT_EQ(film.clips, Names{"00006"});
  EXPECT_EQ(film.subPathClips, Names{"00005"});
  ASSERT_EQ(film.video.size(), 1u);
  EXPECT_EQ(film.video[0].coding + " " + film.video[0].format, "AVC 1080p");
  // The streams are gathered as coding and language in one text each, so a single comparison
  // checks their number, their order and both fields.
  Names audio;
  for (const AudioStream& stream : film.audio) audio.push_back(stream.coding + " " + stream.language);
  EXPECT_EQ(audio, (Names{"TrueHD jpn", "LPCM jpn", "LPCM jpn", "LPCM jpn"}));
  ASSERT_EQ(film.subtitles.size(), 1u);
  EXPECT_EQ(film.subtitles[0].language, "jpn");
  EXPECT_EQ(model.FindPlaylist("00002")->video[0].format, "1080i");  // attribute byte 0x44 there

  // bdmt_jpn.xml: <di:name> holds these UTF-8 bytes, after a byte order mark.
  EXPECT_EQ(model.title, "\xE5\x8A\x87\xE5\xA0\xB4\xE7\x89\x88\xE5\x90\x8D\xE6\x8E\xA2\xE5\x81\xB5\xE3\x82\xB3"
                         "\xE3\x83\x8A\xE3\x83\xB3 \xE3\x82\xBC\xE3\x83\xAD\xE3\x81\xAE\xE5\x9F\xB7\xE8\xA1\x8C"
                         "\xE4\xBA\xBA");
  EXPECT_EQ(model.titleLanguage, "jpn");
  EXPECT_EQ(model.FindClip("00005")->subPathPlaylists, Names{"00001"});
}

// The main title of each real tree, and the decoy-like playlists among the
// single files, each put on a disc of its own.
TEST(RealDiscModelTest, MainTitlesAndDecoysOfTheRealFiles) {
  if (!fs::exists(RealFixtures() / "bdpl")) GTEST_SKIP() << "no real fixtures at " << RealFixtures();
  struct Case {
    const char* tree;
    std::string main;
    std::vector<std::pair<std::string, std::string>> reasons;
  };
  const std::vector<Case> trees{
      {"bdpl/disc3", "00002", {{"00000", "only 0:00:46 long"}, {"00001", "only 0:00:01 long"}}},
      {"bdpl/disc5", "00001", {{"01001", "shorter than 00001"}}},
      {"bdpl/disc25", "00003", {}},  // 108 clips in 4.5 seconds, and nothing longer
  };
  for (const Case& c : trees) {
    const DiscModel model = ReadModel((RealFixtures() / c.tree).string());
    // Main() is null when nothing was chosen; the empty text then fails the comparison with the
    // tree's name instead of following a null pointer.
    EXPECT_EQ(model.Main() ? model.Main()->number : "", c.main) << c.tree;
    for (const auto& [number, reason] : c.reasons) EXPECT_EQ(model.FindPlaylist(number)->passedOver, reason) << c.tree;
  }

  // An empty reason means that the playlist is not passed over, and since it is alone on its disc
  // it must then be the main title.
  const std::vector<std::pair<std::string, std::string>> single{
      {"chaptertool/kimetsu-p1-disc1/BDMV/PLAYLIST/00020.mpls", "repeats 00009 300 times"},
      {"chaptertool/loose/00002_Menu.mpls", "repeats 00013 165 times"},
      {"chaptertool/loose/00001_Invalid.mpls", "cannot be read: cut short or damaged"},
      {"chaptertool/loose/00800_4Angle.mpls", ""},
      {"chaptertool/loose/00020_Terminator2.mpls", ""},
  };
  for (const auto& [file, reason] : single) {
    TempFolder dir;
    // Every file is stored as 00001.mpls. Under its own name, such as 00800_4Angle.mpls, it would
    // be passed over for not being a five-digit name before its contents were judged.
    test::WriteFile(dir.path() / "BDMV/PLAYLIST/00001.mpls", test::ReadFile(RealFixtures() / file));
    const DiscModel model = ReadModel(dir.str());
    ASSERT_EQ(model.playlists.size(), 1u) << file;
    EXPECT_EQ(model.playlists[0].passedOver, reason) << file;
    EXPECT_EQ(model.playlists[0].main, reason.empty()) << file;
  }
}

// Streams as the STN_tables of the first PlayItems give them (read apart from
// this reader, with a throwaway script over the bytes).
TEST(RealDiscModelTest, StreamsOfTheRealFiles) {
  if (!fs::exists(RealFixtures() / "bdpl")) GTEST_SKIP() << "no real fixtures at " << RealFixtures();
  struct Case {
    const char* file;
    std::string video;
    Names audio;
    Names subtitles;
  };
  // A coding the reader has no name for comes out as its byte in hex, such as 0x0F or 0x06, so
  // unknown streams are still listed. A language made of zero bytes comes out as an empty string.
  const std::vector<Case> cases{
      {"bdpl/disc3/BDMV/PLAYLIST/00002.mpls", "AVC 1080p", {"LPCM jpn", "TrueHD jpn"},
       {"jpn", "eng", "zho", "zho", "zho"}},
      {"bdpl/disc5/BDMV/PLAYLIST/00001.mpls", "HEVC 2160p", {"TrueHD jpn", "LPCM jpn", "AC-3 jpn"}, {"jpn", "eng"}},
      {"chaptertool/loose/00020_Terminator2.mpls", "VC-1 1080p",
       {"DTS-HD MA eng", "DTS zho", "AC-3 fra", "AC-3 eng", "AC-3 eng", "AC-3 eng", "AC-3 eng"},
       {"eng", "eng", "zho", "zho", "eng", "zho", "zho", "eng", "zho", "zho", "eng", "zho", "zho", "eng", "eng"}},
      {"chaptertool/loose/00000_tsMuxer.mpls", "AVC 720p", {"0x0F und"}, {}},
      {"chaptertool/loose/00000_HEVC.mpls", "0x06 1080p", {}, {""}},  // zero bytes as its language
  };
  for (const Case& c : cases) {
    TempFolder dir;
    test::WriteFile(dir.path() / "BDMV/PLAYLIST/00001.mpls", test::ReadFile(RealFixtures() / c.file));
    const DiscModel model = ReadModel(dir.str());
    ASSERT_EQ(model.playlists.size(), 1u) << c.file;
    const DiscPlaylist& playlist = model.playlists[0];
    // The streams mean something only for a playlist that was read; stopping here also gives a
    // clearer failure than a missing video entry.
    ASSERT_TRUE(playlist.readable) << c.file;
    ASSERT_EQ(playlist.video.size(), 1u) << c.file;
    EXPECT_EQ(playlist.video[0].coding + " " + playlist.video[0].format, c.video) << c.file;
    Names audio, subtitles;
    for (const AudioStream& s : playlist.audio) audio.push_back(s.coding + " " + s.language);
    for (const SubtitleStream& s : playlist.subtitles) subtitles.push_back(s.language);
    EXPECT_EQ(audio, c.audio) << c.file;
    EXPECT_EQ(subtitles, c.subtitles) << c.file;
  }

  // disc5's film: HEVC attributes 0x24 0x81 0x12, dynamic_range_type 1 and
  // color_space 2, and no HDR10+ flag.
  TempFolder dir;
  // The file goes onto a disc of its own again, so the model holds exactly this one playlist at
  // index 0.
  test::WriteFile(dir.path() / "BDMV/PLAYLIST/00001.mpls",
                  test::ReadFile(RealFixtures() / "bdpl/disc5/BDMV/PLAYLIST/00001.mpls"));
  const DiscModel model = ReadModel(dir.str());
  const DiscPlaylist& uhd = model.playlists.at(0);
  ASSERT_EQ(uhd.video.size(), 1u);
  EXPECT_EQ(uhd.version, "0300");
  EXPECT_EQ(uhd.video[0].rate + " " + uhd.video[0].dynamicRange + " " + uhd.video[0].colourSpace,
            "23.976 HDR10 BT.2020");
}

}  // namespace
}  // namespace sv
