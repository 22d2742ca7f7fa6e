// The free space on the drive that holds a folder.
#pragma once

#include <QString>

struct DriveSpace {
    DriveSpace(qint64 free = -1, bool shares = false) : available(free), sharesExtents(shares) {}

    qint64 available = -1;      // bytes free for the user; -1 when unknown
    bool sharesExtents = false; // XFS or btrfs: a restore there shares the chunks' blocks
    QString folder;             // the folder asked about, or its nearest existing parent; "" when unknown
    bool writable = true;       // that folder can be written to
    bool readOnly = false;      // its drive is mounted read-only
};

// The drive of `path`, or of its nearest existing parent when the folder is
// not there yet.
DriveSpace driveSpaceOf(const QString& path);
