/*
 * Builds the message strings for failed file operations by plain concatenation; a path goes in as
 * given, with quotes inside it left unescaped.
 */
#include "copy/RunError.h"

namespace sv {

std::string FailureFact(const std::string& text, const std::string& path, const std::string& reason) {
  // An empty reason drops its colon too: text "Stream read error", path "a" and no reason give:
  // Stream read error: "a".
  return text + ": \"" + path + "\"" + (reason.empty() ? std::string() : ": " + reason);
}

std::string UnableToOpen(const std::string& path) { return "Unable to open file \"" + path + "\""; }
std::string UnableToRead(const std::string& path) { return "Unable to read file \"" + path + "\""; }
std::string UnableToReadFolder(const std::string& path) { return "Unable to read folder \"" + path + "\""; }
// CopySourceFile passes the final target here, though the name refused is the temporary one, which
// it reports in `failed`.
std::string UnableToCreate(const std::string& path) { return "Unable to create file \"" + path + "\""; }
std::string UnableToCreateFolder(const std::string& path) { return "Unable to create folder \"" + path + "\""; }
std::string UnableToDelete(const std::string& path) { return "Unable to delete file \"" + path + "\""; }
std::string UnableToWrite(const std::string& path) { return "Unable to write file \"" + path + "\""; }
std::string UnableToFlushFile(const std::string& path) { return "Unable to flush file \"" + path + "\""; }
std::string UnableToFlushFolder(const std::string& path) { return "Unable to flush folder \"" + path + "\""; }

}  // namespace sv
