// The failures of a run and their messages. The runs and the copy layer
// below them raise them; the worker's thread body turns each into its error
// text and exit code 99, in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace sv {

class RunError : public std::runtime_error {
 public:
  // `message` is the report's error text; `fact`, when given, one more line
  // for standard error with what the text leaves out (the file, the
  // system's reason).
  explicit RunError(const std::string& message, std::string fact = {})
      : std::runtime_error(message), fact_(std::move(fact)) {}
  const std::string& Fact() const { return fact_; }

 private:
  std::string fact_;
};

// The fact line of a failure with a bare text: "<text>: "<path>": <reason>".
std::string FailureFact(const std::string& text, const std::string& path, const std::string& reason);

std::string UnableToOpen(const std::string& path);         // "Unable to open file "<path>""
std::string UnableToCreate(const std::string& path);       // "Unable to create file "<path>""
std::string UnableToCreateFolder(const std::string& path); // "Unable to create folder "<path>""
std::string UnableToDelete(const std::string& path);       // "Unable to delete file "<path>""
std::string UnableToWrite(const std::string& path);        // "Unable to write file "<path>""
// A source file that cannot be read to its end, mostly one inside a disc image.
std::string UnableToRead(const std::string& path);         // "Unable to read file "<path>""
std::string UnableToReadFolder(const std::string& path);    // "Unable to read folder "<path>""
std::string UnableToFlushFile(const std::string& path);    // "Unable to flush file "<path>""
std::string UnableToFlushFolder(const std::string& path);  // "Unable to flush folder "<path>""
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* StreamWriteError = "Stream write error";

}  // namespace sv
