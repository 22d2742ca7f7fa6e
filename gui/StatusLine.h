// The status line along the window's bottom: what Start will write and the
// free space where it goes, the question before a run that does not fit, and
// how the last run ended, which stays until the choice changes.
#pragma once

#include "CommandLine.h"
#include "DriveSpace.h"
#include "RunEstimate.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class AnchorLayout;
class QLabel;
class QStatusBar;
class QWidget;

class StatusLine : public QObject {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* window);

    // Creates the bar and places it at `place` of the window's design.
    void setUp(AnchorLayout& layout, QRect place);
    QStatusBar* bar() const { return m_bar; }

    // What the line says while there is no disc.
    static QString startHint();
    // What Start will write; not shown while a run's ending is.
    void showEstimate(const QString& text);
    // A run's ending: shown until forgetEnding().
    void showEnding(const QString& text);
    // The choice changed: the ending gives way to the next estimate.
    void forgetEnding() { m_ending.reset(); }
    // The whole text; the line shows as much of it as fits.
    QString text() const;
    QString shownText() const;

    // The words for `estimate` of a run chosen as `choice`, with the free
    // space of the drive written to. `reading`: the disc's details are still
    // being read.
    static QString estimateText(const RunEstimate& estimate, const EngineChoice& choice, bool reading,
                                const DriveSpace& space);
    // The question before a run that will not fit; nothing when it fits, when
    // its size or the free space is unknown, or for a restore on a drive
    // whose file system shares extents (it needs almost no room).
    static std::optional<QString> spaceQuestion(const RunEstimate& estimate, bool restore, const DriveSpace& space);

private:
    QStatusBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
    std::optional<QString> m_ending;
};
