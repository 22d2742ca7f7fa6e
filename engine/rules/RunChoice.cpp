/*
 * Reduces the given options to those a run obeys, and cuts number lists into items.
 */
#include "rules/RunChoice.h"

#include "platform/TextSplit.h"

namespace sv {

RunChoice RunChoice::Followed() const {
  // Starts from the defaults, so whatever an early return skips stays cleared.
  RunChoice followed;
  followed.source = source;
  if (restore) {
    followed.restore = true;
    return followed;
  }
  followed.target = target;
  followed.prepareRestore = prepareRestore;
  if (allClips) {
    followed.allClips = true;
    return followed;
  }
  followed.fullStructure = fullStructure;
  followed.playlists = playlists;
  followed.clips = clips;
  return followed;
}

std::optional<std::vector<std::string>> RunChoice::PlaylistNumbers() const { return NumberList(playlists); }

std::optional<std::vector<std::string>> RunChoice::ClipNumbers() const { return NumberList(clips); }

// A text of "," alone gives a list without items, not nothing.
std::optional<std::vector<std::string>> NumberList(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return SplitText(text, ",", true);
}

}  // namespace sv
