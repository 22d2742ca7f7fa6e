// Writes the generated seed inputs of the fuzz targets, one folder per target:
// playlists of the sample-disc generator, restore.disc texts of the shapes a
// preparation writes and a user might edit, parameter files and key events.
//
// Usage: make_seeds <folder>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bdgen.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Playlists(const fs::path& folder) {
  const bdgen::Disc disc = bdgen::SampleDisc();
  for (const auto& playlist : disc.playlists)
    Put(folder, "sample-" + playlist.number + ".mpls", bdgen::MplsBytes(playlist, disc.clips));
  bdgen::Playlist empty{"00009", {}, {}};
  Put(folder, "no-items.mpls", bdgen::MplsBytes(empty));
  bdgen::Playlist many{"00010", {}, {{"00001", "00002"}}};
  for (int i = 0; i < 40; ++i) many.items.push_back({i % 3 ? "00001" : "00002", i % 5 ? std::vector<std::string>{} : std::vector<std::string>{"00003", "00004"}});
  Put(folder, "many-items.mpls", bdgen::MplsBytes(many));
  // Cut at a few places inside the header and the first PlayItem.
  const std::string whole = bdgen::MplsBytes(disc.playlists[2], disc.clips);
  for (std::size_t cut : {0, 7, 11, 60, 75, 80}) Put(folder, "cut-" + std::to_string(cut) + ".mpls", whole.substr(0, cut));
  // A 3D playlist (extension data with STN_table_SS and the dependent view)
  // and a UHD one with HDR10+ and a Dolby Vision layer.
  bdgen::Playlist stereo{"00011", {{"00001", {}}, {"00002", {}, 0, 0, 6}}, {}, {"eng"}, {"eng", "fre"}};
  stereo.dependentView = {"00003", "00004"};
  Put(folder, "stereo.mpls", bdgen::MplsBytes(stereo));
  bdgen::Playlist uhd{"00012", {{"00001", {}}}, {}, {"eng"}, {}, 1, {0x24, 8, 1, 1, 2, true}, true};
  uhd.version = "0300";
  Put(folder, "uhd.mpls", bdgen::MplsBytes(uhd));
}

// index.bdmv and MovieObject.bdmv of the sample disc and of one with titles
// of its own: a jump, a BD-J title and a register.
void NavigationInputs(const fs::path& folder) {
  bdgen::Disc disc = bdgen::SampleDisc();
  Put(folder, "sample-index.bdmv", bdgen::IndexBytes(disc));
  Put(folder, "sample-movieobject.bdmv", bdgen::MovieObjectBytes(disc));
  disc.navigation = {{"00001", false, true}, {"", true}, {"00002", false, false, true}, {"00003"}};
  disc.stereoscopic = true;
  Put(folder, "titles-index.bdmv", bdgen::IndexBytes(disc));
  Put(folder, "titles-movieobject.bdmv", bdgen::MovieObjectBytes(disc));
}

void RestoreFiles(const fs::path& folder) {
  const std::vector<std::string> texts = {
      "1104000000\r\n00001 45 1000000000\r\n00003 3 104000000\r\n",
      "0\r\n",
      "",
      "83804161\r\n00007 2 83804161\r\n",
      "3400\n00005 3 3400",
      "3400\r00005 3 3400 \r",
      "2400\r\n00005  2 2400\r\n",
      "2400\r\n00005 2\r\n\r\n",
      "many\r\n00005 -4 1300\r\n",
      "9223372036854775807\r\n00005 2147483647 -9223372036854775808\r\n",
      "1\r\n../evil 2 2400\r\nC:evil 2 2\r\n..\\x 1 1\r\n",
      "+12\r\n00005 +2 -0\r\n00006 2147483648 99999999999999999999\r\n",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) Put(folder, "restore-" + std::to_string(i) + ".disc", texts[i]);
}

// Control byte: 1 = "@file" first, 2 = that file missing, 4 = params.txt beside the program.
void ParameterInputs(const fs::path& folder) {
  struct Input {
    std::uint8_t control;
    std::string args;
    std::string file;
  };
  const std::vector<Input> inputs = {
      {0, "-f\n-t\nTarget\nSource", ""},
      {0, "-x", ""},
      {0, "--full=yes\n-\n-xy", ""},
      {0, "-h\n-f", ""},
      {0, "-t\n-dir\nsrc", ""},
      {0, "-F\n-r\n-p\n00000,00002\n-m\n00001\n-t\nT\nS", ""},
      {1, "Disc", "-f\r\n-t\r\nTarget\r\n"},
      {1, "Disc", "-f\n-p\n00001\nSource"},
      {1, "", "-R\rPrepared\r"},
      {3, "Disc", ""},
      {1, "Disc", ""},
      {1, "Disc", "\xEF\xBB\xBF-f\r\n-t\r\nX\r\n\r\n"},
      {4, "-t\nX\nDisc", "-F\n-t\nFromFile"},
      {4, "\n", "-f "},
      {5, "Disc", "-m\n00001\n-t"},
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string bytes(1, static_cast<char>(inputs[i].control));
    bytes += inputs[i].args;
    bytes += '\0';
    bytes += inputs[i].file;
    Put(folder, "params-" + std::to_string(i), bytes);
  }
}

// Nine bytes an event: flags (1 key event, 2 key down), virtual key (big-endian),
// character, control state (little-endian).
void KeyEvents(const fs::path& folder) {
  auto event = [](std::uint16_t key, std::uint8_t ch, std::uint32_t state) {
    std::string bytes = {3, static_cast<char>(key >> 8), static_cast<char>(key & 0xFF), static_cast<char>(ch)};
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(state >> (8 * i));
    return bytes;
  };
  Put(folder, "e-enter", event(0x45, 'e', 0) + event(0x0D, '\r', 0));
  Put(folder, "arrows", event(0x25, 0, 0) + event(0x26, 0, 0) + event(0x27, 0, 0) + event(0x28, 0, 0));
  Put(folder, "function-keys", event(0x70, 0, 0) + event(0x7B, 0, 0) + event(0x21, 0, 0) + event(0x24, 0, 0));
  Put(folder, "modifiers", event(0x09, 9, 0x10) + event(0x41, 'a', 0x08) + event(0x33, '3', 0x04) + event(0x58, 'x', 0x02) +
                               event(0x10, 0, 0));
  Put(folder, "high-bytes", event(0xFFFF, 0xFF, 0xFFFFFFFF) + event(0x00DE, 0xE4, 0));
}

// Playlists of a disc with a film, a decoy and a copy, joined as the disc
// model target splits its input, then a title file.
void DiscModelInputs(const fs::path& folder) {
  const std::string separator = "\xFFSEP";
  const std::vector<bdgen::Clip> clips{{"00001", 1000, 6000}, {"00004", 100, 3}};
  const bdgen::Playlist film{"00001", {{"00001", {}}}, {{"00004"}}, {"jpn", "eng"}, {"eng", "zho"}, 12};
  const bdgen::Playlist decoy{"00002", std::vector<bdgen::PlayItem>(50, {"00004", {}}), {}};
  const bdgen::Playlist angles{"00003", {{"00001", {"00004"}}}, {}};
  const std::string title = bdgen::DiscTitleBytes("eng", "A & B");
  Put(folder, "film-decoy-copy", bdgen::MplsBytes(film, clips) + separator + bdgen::MplsBytes(decoy, clips) +
                                     separator + bdgen::MplsBytes(film, clips) + separator + title);
  Put(folder, "angles", bdgen::MplsBytes(angles, clips) + separator + title);
  Put(folder, "title-only", title);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <folder>\n";
    return 2;
  }
  const fs::path root = argv[1];
  Playlists(root / "playlist");
  NavigationInputs(root / "navigation");
  RestoreFiles(root / "restore_lines");
  RestoreFiles(root / "restore_file");
  ParameterInputs(root / "parameters");
  KeyEvents(root / "console_keys");
  DiscModelInputs(root / "disc_model");
  return 0;
}
