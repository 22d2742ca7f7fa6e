// What a run is asked to do, one field per option: the parameters give it,
// the worker runs it, and a front-end builds one to show what a Start will
// do and to write its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sv {

struct RunChoice {
  std::string source;           // a disc folder or image file; for -R a prepared folder
  std::string target;           // -t; empty: the default target (DefaultTargetFolder)
  std::string playlists;        // -p, as given ("00001,00003")
  std::string clips;            // -m, as given
  bool fullStructure = false;   // -f
  bool allClips = false;        // -F: the full structure and the head of every clip
  bool prepareRestore = false;  // -r
  bool restore = false;         // -R: rebuild the clips of a prepared folder in place

  bool operator==(const RunChoice&) const = default;

  // The options a run follows, the others cleared: -R takes the source
  // alone; -F takes every clip, so -f, -p and -m go with it.
  RunChoice Followed() const;

  // The -p and -m lists as NumberList gives them.
  std::optional<std::vector<std::string>> PlaylistNumbers() const;
  std::optional<std::vector<std::string>> ClipNumbers() const;
};

// The items of a -p or -m list: nothing for an empty text, else the text cut
// at every ",", empty items left out.
std::optional<std::vector<std::string>> NumberList(const std::string& text);

}  // namespace sv
