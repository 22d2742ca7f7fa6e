// The lines of engine output that the window shows. Works on raw bytes and
// decodes only for display, so a character cut between two reads still
// shows whole.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class OutputLines {
public:
    // Takes one read from the engine: `readBuffer` is the read, `outputText`
    // all output so far, this read included. In restore mode only the newest
    // bytes are appended to what is shown, and the display is condensed to the
    // first line, the newest progress line and what follows it; otherwise the
    // display is the whole output's lines. Empty lines are dropped in both
    // modes, except the first line in restore mode.
    void show(bool restoreMode, const QByteArray& readBuffer, const QByteArray& outputText);

    const QList<QByteArray>& lines() const { return m_lines; }

    // The lines as display text, one per text line.
    QString displayText() const;

    // The engine's SplitLines: at CR LF, lone CR and lone LF (so LF CR
    // makes an empty line); a final line break adds no empty line.
    static QList<QByteArray> splitLines(const QByteArray& text);
    // Each line followed by CR LF.
    static QByteArray joinLines(const QList<QByteArray>& lines);

private:
    void condenseProgress();

    QList<QByteArray> m_lines;
    // Outside restore mode: the lines before m_openLine are ended and cannot
    // change any more; output from m_openFrom on is split again at each read.
    qsizetype m_openLine = 0;
    qsizetype m_openFrom = 0;
};
