// What the message box says about a source text that is no Blu-ray folder
// or disc image.
#pragma once

#include <QString>

// The box's text for `path`, as typed: the old first line, then the path and
// its case (it does not exist, it is a file that is no disc image, or which
// part of the structure in the folder or image is missing or of the wrong kind).
QString sourceProblemText(const QString& path);
