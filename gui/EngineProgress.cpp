#include "EngineProgress.h"

#include <string_view>
#include <utility>

namespace {

using sv::output::MachineProgressPrefix;
using sv::output::TotalProgressLabel;

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// True while `line` is a start of the machine prefix, or begins with it.
bool mayBeMachineLine(const QByteArray& line)
{
    const std::string_view text = view(line);
    return text.size() <= MachineProgressPrefix.size() ? MachineProgressPrefix.starts_with(text)
                                                       : text.starts_with(MachineProgressPrefix);
}

}  // namespace

QByteArray EngineProgress::take(const QByteArray& read)
{
    QByteArray shown;
    shown.reserve(read.size());
    for (const char c : read) {
        if (std::exchange(m_skipLineFeed, false) && c == '\n')
            continue;
        if (c == '\r' || c == '\n') {
            if (endLine()) {
                m_skipLineFeed = c == '\r';
            } else {
                if (m_holding)
                    shown += m_line;
                shown += c;
            }
            m_line.clear();
            m_holding = false;
            continue;
        }
        if (m_line.isEmpty() && c == MachineProgressPrefix.front())
            m_holding = true;
        m_line += c;
        if (!m_holding) {
            shown += c;
        } else if (!mayBeMachineLine(m_line)) {
            shown += m_line;
            m_holding = false;
        }
    }
    return shown;
}

// Reads the line that just ended; true when it is a machine line to drop.
bool EngineProgress::endLine()
{
    if (m_holding) {
        if (const auto progress = sv::output::ParseMachineProgress(view(m_line))) {
            m_bytes = progress;
            return true;
        }
        return false;
    }
    if (view(m_line).starts_with(TotalProgressLabel)) {
        const qsizetype percent = m_line.indexOf('%');
        bool ok = false;
        const double value =
            m_line.mid(qsizetype(TotalProgressLabel.size()), percent - qsizetype(TotalProgressLabel.size()))
                .toDouble(&ok);
        if (percent > 0 && ok && value >= 0 && value <= 100)
            m_restorePercent = value;
    }
    return false;
}

std::optional<double> EngineProgress::fraction() const
{
    if (m_bytes)
        return m_bytes->total == 0 ? 1.0 : double(m_bytes->done) / double(m_bytes->total);
    if (m_restorePercent)
        return *m_restorePercent / 100.0;
    return std::nullopt;
}

QString EngineProgress::timeLeft(double fraction, qint64 elapsedMs)
{
    if (fraction <= 0 || elapsedMs < 1000)
        return {};
    const qint64 seconds = fraction >= 1 ? 0 : qint64(double(elapsedMs) * (1 - fraction) / fraction / 1000 + 0.5);
    const QLatin1Char zero('0');
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}
