// The rules of a run that a front-end needs before it starts one: whether a
// source holds a disc structure and why not, where the copy goes without a
// target, which clips a choice takes and what the run writes for them, and
// what restore.disc says. The worker decides by these same functions, so a
// front-end that calls them says what the engine will do. Nothing here
// writes to the disk or raises a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/ChunkCopy.h"
#include "rules/RestoreList.h"
#include "rules/RunChoice.h"
#include "disc/SourceTree.h"

namespace sv {

// A share copy takes the first HeadSize bytes of each chosen clip.
inline constexpr std::uint64_t HeadSize = 20'951'040;

// The structure check of a source: the exit code a run would end with at
// once (0 when it may go on) and, for any other, what is wrong.
struct StructureCheck {
  std::int32_t code = 0;  // 0 fine, 1 no source (nor a disc image), 2 no structure, 4 restore of an image
  std::string reason;     // e.g. "BDMV/STREAM is missing", "BDMV/CLIPINF is not a folder"; empty for 0
};

// Opens `source` into `tree` (a folder, or a file as a disc image) and checks
// for BDMV with CLIPINF, PLAYLIST and STREAM, in that order; nothing else of
// the disc is required. `restore`: the run is a restore (-R), which takes
// prepared folders only. Names inside the source use the engine's separator.
StructureCheck CheckDiscStructure(SourceTree& tree, const std::string& source, bool restore);

// The folder a copy goes to without -t: "Sarvo - <name>" inside a source
// folder, or beside a disc image, <name> being the source's last name cut at
// its last "." (on Windows without trailing spaces and dots, which its file
// systems do not keep: "Sarvo -" for an empty <name>).
std::string DefaultTargetFolder(const std::string& source, bool sourceIsImage);

// Why a target folder given with -t cannot be used as typed; empty when it
// can. Its last name must keep its last character: Windows drops trailing
// spaces and dots from a folder's name, so a run would make another folder
// than the one named, then look for its files in the one named.
std::string TargetNameProblem(const std::string& target);

// The folder `inner` ("BDMV/STREAM", "" for the folder itself) below
// `folder`, with the engine's separator.
std::string FolderBelow(const std::string& folder, const char* inner);

// Why `target` would write into the source folder `source`: the engine's
// note when the target, or one of the disc's folders a copy writes into
// inside it, is the source's own (the same folder, or a link or bind mount
// to it); empty when it is not, or while the target does not exist.
std::string TargetSourceProblem(const std::string& source, const std::string& target);

// The engine's line on standard error for a source that the structure
// check refused (`check.code` not 0): the source and what is missing, with
// a hint when the source is a disc's BDMV folder or lies inside one.
std::string StructureFact(const StructureCheck& check, const std::string& source);

struct ClipSelection {
  std::vector<std::string> clips;  // file names in the stream folder ("00001.m2ts"), in the engine's order
  // The run's error text when a chosen playlist or the stream folder cannot
  // be read, or when two clips' names differ only in case; else empty.
  std::string error;
  std::string fact;  // what the error text leaves out (the system's reason); may be empty
};

// The clips a copy run takes, by its -F, -p and -m, in its order: with -F every clip file of the
// stream folder as the folder lists them; otherwise the chosen playlists'
// clips in PlayItem order, then the chosen clips, each once (names compared
// without regard to case, and each taken as the stream folder's file of that
// name in any case of letters, "00001.M2TS"); when that gives none, the
// largest clip (the first listed of equal ones). With -F, two clips whose
// names differ only in case ("00001.m2ts", "00001.M2TS") are an error: they
// would share a chunk folder, and a name on a target that folds case.
ClipSelection ChooseClips(const SourceTree& tree, const std::string& source, const RunChoice& choice);

// Where a cut clip's end chunk starts: behind its last whole chunk, or one
// chunk earlier when the rest would make a short end chunk.
std::uint64_t EndChunkOffset(std::uint64_t clipSize);
// The bytes a restore preparation writes for a clip: the clip up to the
// threshold, else its head, middle and end chunks.
std::uint64_t PreparedBytes(std::uint64_t clipSize);
// The bytes a run writes for a clip of `clipSize`: its head of at most
// HeadSize bytes, or with -r PreparedBytes.
std::uint64_t ClipBytesWritten(std::uint64_t clipSize, bool prepareRestore);

// The size of a clip of the source's stream folder; 0 when it cannot be told.
std::uint64_t ClipSize(const SourceTree& tree, const std::string& source, const std::string& clip);

// The size a restore rebuilds a clip to from its head, `middleCount` middle
// chunks and its end, or nothing when it exceeds 64 bits.
std::optional<std::uint64_t> RebuiltSize(std::uint64_t head, std::uint64_t middle, std::uint64_t middleCount,
                                         std::uint64_t end);
// The bytes a run writes for `clips`: ClipBytesWritten of each ClipSize.
std::uint64_t BytesWritten(const SourceTree& tree, const std::string& source, const std::vector<std::string>& clips,
                           bool prepareRestore);

// Bounds of a restore: no disc holds a clip larger than this, and no line
// of restore.disc that the engine writes comes near this length.
inline constexpr std::uint64_t MaxRestoredClip = std::uint64_t{128} << 30;
inline constexpr std::size_t MaxRestoreLine = 64 * 1024;

// Why a restore would refuse to rebuild a clip of `size` bytes (nothing:
// beyond 64 bits) in `folder`, whose file system takes files up to
// `fileSystemLimit`: "larger than any disc holds", "larger than the file
// system of "<folder>" allows", or empty when it would not. The preparation
// asks it of every clip it cuts before it writes anything, and the restore
// of every line before it moves anything, so that nothing is prepared that
// the restore then refuses.
std::string RestoredSizeRefusal(std::optional<std::uint64_t> size, std::uint64_t fileSystemLimit,
                                const std::string& folder);

// What restore.disc says, as a restore reads it.
struct RestoreList {
  bool hasLines = false;            // a file without lines ends the restore at once
  std::int64_t total = 0;           // the first line as a number, 0 when it is none
  std::vector<RestoreEntry> clips;  // the clip lines before the first bad one, blank lines left out
  std::string problem;              // the error text at the first bad line; empty when none
  std::string refusal;              // the error text for a line too long: the restore starts nothing
};

// Reads restore.disc's contents, in time and memory linear in their size;
// `description` is the file's path, which the texts name.
RestoreList ReadRestoreList(std::string_view contents, const std::string& description);

}  // namespace sv
