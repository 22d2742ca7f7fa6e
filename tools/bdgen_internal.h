// Pieces shared by the generator's source files; not for the tests.
#pragma once

#include <string>

namespace bdgen {

// Small files of the optional folders.
std::string IdBytes();     // CERTIFICATE/id.bdmv
std::string SoundBytes();  // AUXDATA/sound.bdmv
std::string BdjoBytes();   // BDJO/00000.bdjo
std::string JarBytes();    // JAR/00000.jar
std::string MetaBytes();   // META/DL/bdmt_eng.xml

}  // namespace bdgen
