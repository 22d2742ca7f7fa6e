// bdgen: writes a sample Blu-ray folder structure and lists what it wrote.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bdgen.h"
#include "bdgen_args.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bdgen::Command command;
  std::string error;
  if (!bdgen::ParseArguments(args, &command, &error)) {
    std::fprintf(stderr, "bdgen: %s\n\n%s", error.c_str(), bdgen::UsageText().c_str());
    return 2;
  }
  if (command.help) {
    std::printf("%s", bdgen::UsageText().c_str());
    return 0;
  }
  std::vector<bdgen::WrittenFile> written;
  const bool ok = bdgen::Write(command.root, command.disc, &error, &written);
  const std::filesystem::path root(command.root);
  std::uint64_t total = 0;
  for (const bdgen::WrittenFile& file : written) {
    const std::string shown =
        std::filesystem::path(file.path).lexically_relative(root).generic_string();
    std::printf("%14llu  %s\n", static_cast<unsigned long long>(file.size), shown.c_str());
    total += file.size;
  }
  if (!ok) {
    std::fprintf(stderr, "bdgen: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu files, %llu bytes in %s\n", written.size(),
              static_cast<unsigned long long>(total), command.root.c_str());
  return 0;
}
