// Where the program's own documents are for the user.
#pragma once

#include <QString>

// Where the README is: on Windows the README.txt that comes beside the
// program; elsewhere the project's site, where the README is published.
QString readmeAddress();
