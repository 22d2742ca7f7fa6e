#include "OutputView.h"

QList<QByteArray> OutputView::SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QByteArray OutputView::JoinLines(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

void OutputView::Show(bool restoreMode, const QByteArray& readBuffer, const QByteArray& outputText)
{
    if (restoreMode) {
        OutputLines = SplitLines(JoinLines(OutputLines) + readBuffer);
        CondenseProgress();
    } else {
        OutputLines = SplitLines(outputText);
        OutputLines.removeAll(QByteArray());
    }
}

// Walks up from the last line to line 1, dropping empty lines, until it meets
// a progress line (one whose first "%" is not its first character); the lines
// between line 0 and that progress line are old progress and go.
void OutputView::CondenseProgress()
{
    for (qsizetype i = OutputLines.size() - 1; i >= 1; --i) {
        const QByteArray& line = OutputLines.at(i);
        if (line.isEmpty()) {
            OutputLines.removeAt(i);
        } else if (line.indexOf('%') > 0) {
            OutputLines.remove(1, i - 1);
            return;
        }
    }
}

QString OutputView::DisplayText() const
{
    QByteArray text;
    for (qsizetype i = 0; i < OutputLines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += OutputLines.at(i);
    }
    return QString::fromUtf8(text);
}
