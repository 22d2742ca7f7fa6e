// Which folders and files of a library are discs: what a library scan
// reports and what the window's queue takes from a library folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sv {

// How far below a library folder discs are looked for: a disc folder or
// image at most this many folders down ("Films/2020/Drama/A/B/Disc" is 6).
inline constexpr int LibraryDepth = 6;

// Whether `name` is a disc image by its name: it ends in ".iso", any case.
bool IsDiscImageName(const std::string& name);

// A folder the scan could not read, and the system's reason.
using SkippedFolder = std::function<void(const std::string& folder, const std::string& reason)>;

// Every disc under `folders`, sorted by path (byte order), each once, by
// the first of its names when folders are given by several:
//  - a folder that holds BDMV (any case; a folder, or a file or link that
//    the disc's report then tells of) is a disc, and is not entered
//    further: a disc inside a disc's folder is not looked for;
//  - a file whose name ends in ".iso" (any case) is a disc image;
//  - links are never followed (a link into the library would list a disc
//    twice, a link out of it would leave the library);
//  - a folder that cannot be listed is passed to `skipped` and left out.
// A given folder that is itself a disc, or a given image file, is listed
// as it is. Given folders that do not exist are not reported here: the
// caller checks them first (FolderExistsAt).
std::vector<std::string> FindDiscs(const std::vector<std::string>& folders, const SkippedFolder& skipped);

}  // namespace sv
