// A folder or file name as a user types or pastes it into a field.
#pragma once

#include <QString>

// The path that `text` names: without the blanks around it, a "file://" URL
// as its local file, and a leading "~" (alone or before a separator) as the
// user's home folder; native separators. Any other text is returned trimmed.
QString pathFromField(const QString& text);

// The folder a file dialog starts in beside `path`: the path's folder when it
// exists, else its nearest existing parent; "" when there is none.
QString folderBeside(const QString& path);
