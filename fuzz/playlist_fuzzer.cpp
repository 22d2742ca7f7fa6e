// The playlist readers on arbitrary bytes. Each either reads the playlist or
// raises ReadOverrun; anything else (another exception, a crash, a read past
// the buffer) is a finding. Where both read, they agree on the clips, and the
// whole reader's figures (streams and SubPaths among them) stay inside what
// the bytes can hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "disc/Playlist.h"

namespace {

// The PlayItem count as the file gives it, when the header can be read at all.
bool DeclaredItemCount(std::string_view bytes, std::uint64_t& count) {
  const sv::ByteReader reader(bytes);
  if (!reader.Has(8, 4)) return false;
  const std::uint64_t start = reader.BigEndian(8, 4);
  if (!reader.Has(start + 6, 2)) return false;
  count = reader.BigEndian(start + 6, 2);
  return true;
}

void CheckWholeReader(std::string_view bytes, const std::vector<std::string>* names) {
  try {
    const sv::PlaylistInfo info = sv::ReadPlaylist(bytes);
    if (names && names->size() != info.items.size()) std::abort();
    std::uint64_t duration = 0;
    for (std::size_t i = 0; i < info.items.size(); ++i) {
      const auto& item = info.items[i];
      if (item.clip.size() != 5 || (names && item.clip != (*names)[i])) std::abort();
      if (item.Duration() > UINT32_MAX) std::abort();
      // Each further angle takes 10 bytes of the file.
      if (item.angleClips.size() * 10 > bytes.size()) std::abort();
      for (const auto& clip : item.angleClips)
        if (clip.size() != 5) std::abort();
      duration += item.Duration();
    }
    if (info.Duration() != duration) std::abort();
    // Every stream takes at least 3 bytes, every SubPath 10 and every
    // SubPlayItem 24; each further clip entry 10.
    for (const auto& item : info.items) {
      const auto& streams = item.streams;
      if ((streams.video.size() + streams.audio.size() + streams.subtitles.size()) * 3 > bytes.size()) std::abort();
      for (const auto& stream : streams.audio)
        if (stream.language.size() != 3) std::abort();
    }
    if (info.subPaths.size() * 10 > bytes.size()) std::abort();
    for (const auto& path : info.subPaths) {
      if (path.items.size() * 24 > bytes.size()) std::abort();
      for (const auto& item : path.items)
        if (item.clip.size() != 5 || item.moreClips.size() * 10 > bytes.size()) std::abort();
    }
    if (info.marks.size() * 14 > bytes.size() || info.ChapterCount() > info.marks.size()) std::abort();
    if (info.AngleCount() > 256 || (info.AngleCount() == 0) != info.items.empty()) std::abort();
    // The extension data's SubPaths and the dependent-view clips inside the bytes.
    if (info.extensionSubPaths.size() * 10 > bytes.size() || info.stereoVideo.size() > 1) std::abort();
    for (const auto& clip : info.DependentViewClips())
      if (clip.size() != 5) std::abort();
    if (info.LongestItem() > 0 && info.LongestItem() >= info.items.size()) std::abort();
    // The copy's reader of the dependent view agrees with the whole reader.
    const std::vector<std::string> dependent = sv::DependentViewClipNames(bytes);
    if (!info.extensionDamaged) {
      std::vector<std::string> fromExtension;
      for (const auto& path : info.extensionSubPaths)
        if (path.type == sv::SubPath::DependentView)
          for (const auto& item : path.items) {
            for (const auto* clip : {&item.clip}) {
              bool seen = false;
              for (const auto& known : fromExtension) seen = seen || known == *clip;
              if (!seen) fromExtension.push_back(*clip);
            }
            for (const auto& clip : item.moreClips) {
              bool seen = false;
              for (const auto& known : fromExtension) seen = seen || known == clip;
              if (!seen) fromExtension.push_back(clip);
            }
          }
      if (dependent != fromExtension) std::abort();
    }
  } catch (const sv::ReadOverrun&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::uint64_t declared = 0;
  const bool hasHeader = DeclaredItemCount(bytes, declared);
  std::vector<std::string> names;
  bool namesRead = false;
  try {
    names = sv::PlaylistClipNames(bytes);
    namesRead = true;
    if (!hasHeader || names.size() != declared) std::abort();
    for (const auto& name : names)
      if (name.size() != 5) std::abort();
  } catch (const sv::ReadOverrun&) {
  }
  // The result form gives the same names, or none where the reader raised.
  const auto result = sv::ReadPlaylistClipNames(bytes);
  if (result.has_value() != namesRead || (result && *result != names)) std::abort();
  CheckWholeReader(bytes, namesRead ? &names : nullptr);
  return 0;
}
