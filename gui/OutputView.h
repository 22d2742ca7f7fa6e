// The lines of engine output that the window shows. Works on raw bytes and
// decodes only for display, so where the whole output is split again a
// character cut between two reads still shows whole.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class OutputView {
public:
    // Takes one read from the engine. In restore mode only the newest bytes
    // are appended to what is shown, and the display is condensed to the first
    // line, the newest progress line and what follows it; otherwise the whole
    // output so far is split again. Empty lines are dropped in both modes,
    // except the first line in restore mode.
    void Show(bool restoreMode, const QByteArray& readBuffer, const QByteArray& outputText);

    const QList<QByteArray>& Lines() const { return OutputLines; }

    // The lines as display text, one per text line.
    QString DisplayText() const;

    // Splits at CR LF, lone CR and lone LF (so LF CR makes an empty line);
    // a final line break adds no empty line.
    static QList<QByteArray> SplitLines(const QByteArray& text);
    // Each line followed by CR LF.
    static QByteArray JoinLines(const QList<QByteArray>& lines);

private:
    void CondenseProgress();

    QList<QByteArray> OutputLines;
};
