#include "StatusLine.h"

#include "AnchorLayout.h"
#include "SizeText.h"

#include <algorithm>

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStatusBar>

namespace {

// One line that never loses its end unseen: a text wider than the line is
// drawn cut with "…", and the whole text is its tooltip and what a screen
// reader reads (its description, told at each change).
class StatusText : public QLabel {
public:
    explicit StatusText(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // the bar, not the text, sets the width
    }

    void setWholeText(const QString& text)
    {
        setText(text);
        setToolTip(text);
        setAccessibleDescription(text);
    }
    // The text as the line shows it.
    QString shownText() const
    {
        return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(1, contentsRect().width()));
    }

    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                              shownText(), foregroundRole());
    }
};

// "00006.m2ts", "00006.m2ts, 00007.m2ts", or "5 clips".
QString describeClips(const QStringList& clips)
{
    if (clips.isEmpty())
        return QStringLiteral("No clip");
    if (clips.size() <= 3)
        return clips.join(QStringLiteral(", "));
    return QStringLiteral("%1 clips").arg(QLocale().toString(clips.size()));
}

QString driveName(bool restore)
{
    return restore ? QStringLiteral("source's") : QStringLiteral("target's");
}

}  // namespace

StatusLine::StatusLine(QWidget* window) : QObject(window) {}

void StatusLine::setUp(AnchorLayout& layout, QRect place)
{
    auto* window = static_cast<QWidget*>(parent());
    m_bar = new QStatusBar(window);
    m_bar->setObjectName(QStringLiteral("statusBar"));
    m_bar->setAccessibleName(QStringLiteral("Status"));
    m_bar->setSizeGripEnabled(false);
    m_label = new StatusText(m_bar);
    m_label->setObjectName(QStringLiteral("statusLabel"));
    m_label->setAccessibleName(QStringLiteral("Status"));
    m_bar->addWidget(m_label, 1);
    layout.addAnchored(m_bar, place, AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);
}

// Without a disc the line says where to begin.
void StatusLine::showEstimate(const QString& text)
{
    if (!m_ending)
        static_cast<StatusText*>(m_label)->setWholeText(text.isEmpty() ? startHint() : text);
}

QString StatusLine::startHint()
{
    return QStringLiteral("Choose a Blu-ray folder or disc image as the source: type it, browse to it or drop it here");
}

void StatusLine::showEnding(const QString& text)
{
    m_ending = text;
    static_cast<StatusText*>(m_label)->setWholeText(text);
}

QString StatusLine::text() const
{
    return m_label->text();
}

QString StatusLine::shownText() const
{
    return static_cast<const StatusText*>(m_label)->shownText();
}

QString StatusLine::estimateText(const RunEstimate& estimate, const EngineChoice& choice, bool reading,
                                 const DriveSpace& space)
{
    const bool restore = choice.run.restore;
    if (!restore && reading)
        return QStringLiteral("Reading the disc…");
    if (!estimate.known)
        return restore ? QStringLiteral("Start restore: restore.disc gives no size")
                       : QStringLiteral("%1: the size is not known").arg(describeClips(estimate.clips));
    const bool shared = restore && space.sharesExtents;
    QString text = restore ? QStringLiteral("Restore: %1%2 to write")
                                 .arg(shared ? QStringLiteral("up to ") : QString(), sizeText(estimate.bytes))
                           : QStringLiteral("%1: %2 to write").arg(describeClips(estimate.clips), sizeText(estimate.bytes));
    if (space.available >= 0)
        text += QStringLiteral(", %1 free on the %2 drive").arg(sizeText(space.available), driveName(restore));
    return text;
}

std::optional<QString> StatusLine::spaceQuestion(const RunEstimate& estimate, bool restore, const DriveSpace& space)
{
    if (!estimate.known || space.available < 0 || space.available >= estimate.bytes
        || (restore && space.sharesExtents))
        return std::nullopt;
    return QStringLiteral("The run will write %1, but the %2 drive has only %3 free.\nStart anyway?")
        .arg(sizeText(estimate.bytes), driveName(restore), sizeText(space.available));
}
