// The disc model on arbitrary bytes: up to four playlists and a META/DL
// title file cut from the input, the main title chosen among them and the
// report written. Nothing may crash or read past its bytes; the choice must
// name at most one main title and give every other playlist a reason; the
// report must be valid UTF-8 with every control character escaped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "disc/DiscModel.h"
#include "disc/DiscReport.h"

namespace {

bool ValidUtf8WithoutControls(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\n') return false;
      ++at;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Parts are separated by the four bytes "\xFFSEP"; the last is the title file.
  std::vector<std::string_view> parts;
  for (std::size_t at; parts.size() < 4 && (at = input.find("\xFFSEP")) != std::string_view::npos;) {
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + 4);
  }
  sv::DiscModel model;
  for (std::size_t i = 0; i < parts.size(); ++i)
    model.playlists.push_back(sv::ReadDiscPlaylist("0000" + std::to_string(i), parts[i]));
  // The whole input read as one playlist too.
  model.playlists.push_back(
      sv::ReadDiscPlaylist("00009", std::string_view(reinterpret_cast<const char*>(data), size)));
  sv::ChooseMainTitle(model.playlists);
  model.title = sv::TitleFromDiscLibrary(input);

  int mains = 0;
  for (const sv::DiscPlaylist& playlist : model.playlists) {
    if (playlist.main) ++mains;
    // The main one has no reason to be passed over; every other one has one.
    if (playlist.main != playlist.passedOver.empty()) std::abort();
    if (playlist.readable && playlist.items.size() * 22 > size) std::abort();
    if (playlist.clips.size() > playlist.items.size()) std::abort();
  }
  if (mains > 1) std::abort();
  const std::string json = sv::DiscReportJson(model, "fuzz");
  const std::string text = sv::DiscReportText(model, "fuzz");
  if (text.find("fuzz") == std::string::npos) std::abort();
  if (!ValidUtf8WithoutControls(json)) std::abort();
  return 0;
}
