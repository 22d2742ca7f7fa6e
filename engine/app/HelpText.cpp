// The help text of the engine, byte for byte. Its exit codes come from the
// output contract's table.
#include <string>

#include "app/Application.h"
#include "rules/EngineOutput.h"

namespace sv {

namespace {

const char* const HelpBeforeExitCodes =
    "Sarvo\r\n"
    "-----------------------------------------------------------------\r\n"
    "Syntax\r\n"
    "Sarvo.exe [Param1 [Value1 [Param2 Value2 ... ...]]] \"Source\"\r\n"
    "-----------------------------------------------------------------\r\n"
    "Parameter\r\n"
    "-h > Show this Help\r\n"
    "\r\n"
    "-f > Full structure: the entire folder structure is copied\r\n"
    "\r\n"
    "-F > Full structure and all m2ts files: all what \"-f\" does and\r\n"
    "     cut all m2ts to chunk files\r\n"
    "\r\n"
    "-p > Playlist files: a comma separted array of mpls numbers\r\n"
    "     a mpls number consists of 5 digits\r\n"
    "\r\n"
    "-m > M2TS files: a comma separted array of m2ts numbers\r\n"
    "     a m2ts number consists of 5 digits\r\n"
    "\r\n"
    "-t > Target folder: folder will be created if not present\r\n"
    "\r\n"
    "-r > Prepare disc restore: this mode split the m2ts files in 3 chunks \r\n"
    "     a chunk from the beginning, middle and the end\r\n"
    "\r\n"
    "-R > Restore disc: this restores a disc backup which was created\r\n"
    "     with the \"-r\" parameter\r\n"
    "\r\n"
    "\"..\" > Source file: MUST be the last parameter! Path to source folder\r\n"
    "\r\n"
    "@\"..\" > Path to a parameter file: MUST be the first parameter!\r\n"
    "        The parameter file should be a simple text file\r\n"
    "        You can use any name and extension for the file name\r\n"
    "        Only source folder parameter can be used additionally\r\n"
    "-----------------------------------------------------------------\r\n"
    "Parameter file\r\n"
    "Each line is used as a parameter\r\n"
    "If you don't set a source path in the parameter file,\r\n"
    "the source path is read from the command-line.\r\n"
    "You can use a root parameter file called \"params.txt\"\r\n"
    "Exists this file in the root folder of Sarvo, it is used automatically.\r\n"
    "If the \"params.txt\" is empty, it will be ignored.\r\n"
    "-----------------------------------------------------------------\r\n"
    "Command\r\n"
    "You can send a command while Sarvo is running.\r\n"
    "Command will be executed after pressing the ENTER key\r\n"
    "\r\n"
    "\"e\" > User Exit: stops Sarvo\r\n"
    "-----------------------------------------------------------------\r\n"
    "Exit codes\r\n"
    "Sarvo sends at the end an exit code\r\n"
    "\r\n";

const char* const HelpAfterExitCodes =
    "-----------------------------------------------------------------\r\n"
    "Examples\r\n"
    "Sarvo: shrink disc\r\n"
    "Sarvo.exe -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "only important BD folders are copied, no m2ts chunks\r\n"
    "\r\n"
    "Sarvo.exe -f -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders are copied, no m2ts chunks\r\n"
    "\r\n"
    "Sarvo.exe -F -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders and m2ts chunks are copied\r\n"
    "\r\n"
    "Sarvo.exe -f -m 00000,00002 -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders are copied and 2 m2ts chunks\r\n"
    "\r\n"
    "Sarvo.exe -f -m 00000,00002 -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders are copied and 2 m2ts chunks\r\n"
    "\r\n"
    "Sarvo.exe -f -p 00000,00002 -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders are copied and all m2ts chunks from the 2 mpls files\r\n"
    "\r\n"
    "Sarvo.exe -f -p 00000,00002 -m 00001 -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders are copied and all m2ts chunks from the 2 mpls files\r\n"
    "00001.m2ts is additionally used if not used in the mpls files\r\n"
    "\r\n"
    "Sarvo.exe -r -f -p 00000,00002 -t \"Target\\Path\" \"Source BD folder\"\r\n"
    "all BD folders are copied and all m2ts files from the 2 mpls files\r\n"
    "are prepared for later restoring.\r\n"
    "\r\n"
    "Sarvo: restore disc\r\n"
    "Sarvo.exe -R \"Path\\prepared disc folder\"\r\n"
    "this restores the file size of all m2ts files\r\n"
    "\r\n";

const std::string& FullHelpText() {
  static const std::string text = [] {
    std::string help = HelpBeforeExitCodes;
    for (const auto& entry : output::ExitCodes)
      help += std::to_string(entry.code) + " - " + std::string(entry.help) + "\r\n";
    return help + HelpAfterExitCodes;
  }();
  return text;
}

}  // namespace

const char* const HelpText = FullHelpText().c_str();

}  // namespace sv
