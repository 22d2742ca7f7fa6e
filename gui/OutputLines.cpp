#include "OutputLines.h"

#include "platform/TextSplit.h"

QList<QByteArray> OutputLines::splitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    for (const std::string& line : sv::SplitLines(std::string_view(text.constData(), std::size_t(text.size()))))
        lines.append(QByteArray(line.data(), qsizetype(line.size())));
    return lines;
}

QByteArray OutputLines::joinLines(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

void OutputLines::show(bool restoreMode, const QByteArray& readBuffer, const QByteArray& outputText)
{
    if (restoreMode) {
        m_lines = splitLines(joinLines(m_lines) + readBuffer);
        condenseProgress();
        return;
    }
    // The display is the whole output's non-empty lines. Only the last line
    // can still grow, so only the output from its start is split again: a long
    // run's output costs no more per read than the read itself. (A CR that a
    // later LF completes only makes an empty line, and empty lines go.)
    if (m_openFrom > outputText.size()) {
        m_lines.clear();
        m_openLine = m_openFrom = 0;
    }
    m_lines.resize(m_openLine);
    const QByteArray open = outputText.mid(m_openFrom);
    QList<QByteArray> fresh = splitLines(open);
    const bool lastEnded = open.endsWith('\r') || open.endsWith('\n');
    fresh.removeAll(QByteArray());
    m_lines.append(fresh);
    m_openLine = m_lines.size();
    m_openFrom = outputText.size();
    if (!lastEnded && !open.isEmpty()) {
        --m_openLine;
        m_openFrom -= m_lines.constLast().size();
    }
}

// Walks up from the last line to line 1, dropping empty lines, until it meets
// a progress line (one whose first "%" is not its first character); the lines
// between line 0 and that progress line are old progress and go.
void OutputLines::condenseProgress()
{
    for (qsizetype i = m_lines.size() - 1; i >= 1; --i) {
        const QByteArray& line = m_lines.at(i);
        if (line.isEmpty()) {
            m_lines.removeAt(i);
        } else if (line.indexOf('%') > 0) {
            m_lines.remove(1, i - 1);
            return;
        }
    }
}

QString OutputLines::displayText() const
{
    QByteArray text;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += m_lines.at(i);
    }
    return QString::fromUtf8(text);
}
