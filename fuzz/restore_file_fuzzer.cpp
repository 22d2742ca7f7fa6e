// restore.disc read as a whole file, as a restore reads it, checked against
// reading it line by line: the same total, the same clip lines up to the
// first bad one, and every line longer than the limit refused.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/RestoreList.h"
#include "platform/TextSplit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const sv::RestoreList list = sv::ReadRestoreList(contents, "restore.disc");
  const auto lines = sv::SplitLines(contents);

  bool tooLong = false;
  for (const auto& line : lines) tooLong = tooLong || line.size() > sv::MaxRestoreLine;
  if (tooLong != !list.refusal.empty()) std::abort();
  if (tooLong) return 0;

  if (list.hasLines != !lines.empty()) std::abort();
  if (lines.empty()) {
    if (list.problem.empty()) std::abort();  // a file without lines fails the restore
    return 0;
  }
  if (list.total != sv::ParseInt64OrZero(lines.front())) std::abort();

  std::size_t clip = 0;
  bool bad = false;
  for (std::size_t i = 1; i < lines.size() && !bad; ++i) {
    sv::RestoreEntry entry;
    switch (sv::ParseRestoreLine(lines[i], entry)) {
      case sv::RestoreLineKind::Blank:
        break;
      case sv::RestoreLineKind::TooFewFields:
      case sv::RestoreLineKind::UnsafeName:
        bad = true;
        break;
      case sv::RestoreLineKind::Entry:
        if (clip >= list.clips.size()) std::abort();
        const sv::RestoreEntry& read = list.clips[clip++];
        if (read.base != entry.base || read.middleCount != entry.middleCount || read.size != entry.size ||
            read.line != i + 1)
          std::abort();
        break;
    }
  }
  if (clip != list.clips.size() || bad == list.problem.empty()) std::abort();
  return 0;
}
