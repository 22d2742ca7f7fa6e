// The failures of a copy run or a restore and their messages. The worker and
// the file layer below it raise them; the worker turns each into its error
// text and exit code 99.
#pragma once

#include <stdexcept>
#include <string>

namespace sv {

class WorkerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string UnableToOpen(const std::string& path);         // "Unable to open file "<path>""
std::string UnableToCreate(const std::string& path);       // "Unable to create file "<path>""
// A source file that cannot be read to its end, mostly one inside a disc image.
std::string UnableToRead(const std::string& path);         // "Unable to read file "<path>""
std::string UnableToFlushFile(const std::string& path);    // "Unable to flush file "<path>""
std::string UnableToFlushFolder(const std::string& path);  // "Unable to flush folder "<path>""
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* StreamWriteError = "Stream write error";

}  // namespace sv
