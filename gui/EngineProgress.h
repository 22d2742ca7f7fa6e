// How far an engine run is, read from its output. The engine started with
// its front-end option (EngineOutput.h) prints "#progress <done> <total>"
// lines; a restore also prints "Total-Progress: 42.0% ..." lines for people.
// The machine lines are taken out of what the user sees.
#pragma once

#include "rules/EngineOutput.h"

#include <QByteArray>
#include <QString>

#include <optional>

class EngineProgress {
public:
    // Takes one read of engine output and returns what of it people see:
    // everything but the machine progress lines with their line ends. The
    // start of a line that may still become one is held back until its end.
    QByteArray take(const QByteArray& read);

    // The part done, 0 to 1, or nothing while the output told none: the
    // machine lines' bytes first, else the restore's total percentage.
    std::optional<double> fraction() const;

    // The time left after `elapsedMs` at `fraction` done, from the average
    // rate so far: "m:ss" or "h:mm:ss"; empty before a second has passed or
    // while nothing is done.
    static QString timeLeft(double fraction, qint64 elapsedMs);

private:
    bool endLine();

    QByteArray m_line;          // the current line so far
    bool m_holding = false;     // m_line is held back: it may be a machine line
    bool m_skipLineFeed = false; // the LF of a dropped line's CR LF
    std::optional<sv::output::ByteProgress> m_bytes;
    std::optional<double> m_restorePercent;
};
