// The view of the engine's output: shows the lines that OutputLines keeps,
// editing only what changed, and keeps the newest line in view unless the
// user has scrolled away from it, also when a long line wraps and so changes
// the vertical range later.
#pragma once

#include "OutputLines.h"

#include <QPlainTextEdit>

class OutputView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit OutputView(QWidget* parent = nullptr);

    // Empties the view for a new run.
    void clearOutput();
    // Takes one read of engine output (see OutputLines::show).
    void showOutput(bool restoreMode, const QByteArray& readBuffer, const QByteArray& outputText);

private:
    void showLines(const QList<QByteArray>& before);

    OutputLines m_lines;
    bool m_followNewest = true;  // the view stays at the newest line, until the user scrolls away
};
