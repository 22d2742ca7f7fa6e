#include "OutputView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// True when `bytes` ends in the middle of a UTF-8 character: the rest of it
// comes with a later read.
bool endsInsideCharacter(const QByteArray& bytes)
{
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

}  // namespace

OutputView::OutputView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Long lines wrap, paths anywhere: the report's last line, the one that
    // says what happened, is read whole without scrolling sideways.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptDrops(false);
    setUndoRedoEnabled(false);  // output is never undone; keeps long runs lean
    QScrollBar* scroll = verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { m_followNewest = value == scroll->maximum(); });
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
        if (m_followNewest)
            scroll->setValue(maximum);
    });
}

void OutputView::clearOutput()
{
    clear();
    m_lines = OutputLines();
    m_followNewest = true;
}

void OutputView::showOutput(bool restoreMode, const QByteArray& readBuffer, const QByteArray& outputText)
{
    const QList<QByteArray> before = m_lines.lines();
    m_lines.show(restoreMode, readBuffer, outputText);
    showLines(before);
}

// Brings the view from the lines it shows (`before`) to the current ones by
// editing only from the first line that changed: a growing row of ticks is
// appended to, a new progress line replaces only the old one.
void OutputView::showLines(const QList<QByteArray>& before)
{
    const QList<QByteArray>& now = m_lines.lines();
    qsizetype first = 0;
    while (first < before.size() && first < now.size() && before.at(first) == now.at(first))
        ++first;
    if (first == before.size() && first == now.size())
        return;

    QScrollBar* scroll = verticalScrollBar();
    const bool followNewest = m_followNewest;
    const int keptValue = scroll->value();

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    qsizetype from = first;
    if (first < now.size() && first == before.size() - 1 && now.at(first).startsWith(before.at(first))
        && !endsInsideCharacter(before.at(first))) {
        // The last line grew: add only its new end.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromUtf8(now.at(first).mid(before.at(first).size())));
        from = first + 1;
    } else if (first < before.size()) {
        // Drop the changed lines with the line break before them.
        const QTextBlock block = document()->findBlockByNumber(int(first));
        cursor.setPosition(first == 0 ? 0 : block.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    QByteArray added;
    for (qsizetype i = from; i < now.size(); ++i) {
        if (i > 0)
            added += '\n';
        added += now.at(i);
    }
    cursor.insertText(QString::fromUtf8(added));
    cursor.endEditBlock();

    scroll->setValue(followNewest ? scroll->maximum() : keptValue);
}
