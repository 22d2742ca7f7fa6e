// The application with its console replaced: what it writes is kept in
// `output` (standard error in `errors`), the help is only counted, and the
// program's own path is given.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Application.h"

namespace sv::test {

class RecordingApp : public Application {
 public:
  RecordingApp(std::vector<std::string> params, std::string executable)
      : Application(std::move(params)), executable_(std::move(executable)) {}
  std::string output;
  std::string errors;
  int helpShown = 0;

 protected:
  void Write(std::string_view text) override { output += text; }
  void WriteError(std::string_view text) override { errors += text; }
  void ShowHelp() override { ++helpShown; }
  std::string ExecutableFile() override { return executable_; }

 private:
  std::string executable_;
};

}  // namespace sv::test
