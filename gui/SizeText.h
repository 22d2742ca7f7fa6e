// Sizes in the window's words: one unit system for every size it shows,
// the one the platform's file manager uses, and the exact bytes for tooltips.
#pragma once

#include <QString>

enum class SizeUnits {
    Decimal,  // 1000-based, "kB", "MB", "GB": as GNOME Files and KDE's Dolphin show sizes
    Binary,   // 1024-based labelled "KB", "MB", "GB": as Windows Explorer shows them
};

// The platform's file manager's units.
SizeUnits platformSizeUnits();

// "25.0 GB", "300.0 kB", "512 bytes": one decimal above a kilobyte.
QString sizeText(qint64 bytes, SizeUnits units);
// The same in the platform's units.
QString sizeText(qint64 bytes);

// "25,000,000,000 bytes", with the user's digit grouping.
QString exactBytesText(qint64 bytes);
