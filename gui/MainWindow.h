// SarvoGUI's main window: composes the source panel, the disc lists, the run
// view and the status line, shows the command line Start runs, and asks
// before it closes during a run.
#pragma once

#include "CommandLine.h"
#include "Dialogs.h"
#include "DiscScan.h"
#include "DriveSpace.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DiscLists;
class EngineRunner;
class QLabel;
class QLineEdit;
class QSettings;
class QToolButton;
class QueuePanel;
class RunEstimator;
class RunView;
class SourcePanel;
class StatusLine;
struct RunEnding;
struct RunEstimate;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    enum class ListKind { Playlists, Clips };

    // Uses the desktop's real dialogs unless `dialogs` is given.
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's state as the controls last set it.
    QString sourcePath() const;
    QString targetPath() const;
    bool fullWithHeads() const;
    bool fullStructure() const;
    bool prepareRestore() const;
    // The source is a folder prepared for a restore: Start runs "-R".
    bool restoreMode() const;
    // The names shown in the playlist and clip lists, item for item.
    QStringList playlistNames() const;
    QStringList clipNames() const;
    // The selected items' names in list order, joined by ",".
    QString selectedNumbers(ListKind kind) const;
    // The engine's arguments as Start hands them over, one item each.
    QStringList engineArguments() const { return engineArgumentList(choice()); }
    // The engine run going on, or null.
    EngineRunner* runner() const;

    // The engine program that Start runs: a bare name is looked for beside
    // the GUI first, then on the search path.
    QString engineProgram() const { return m_engineProgram; }
    void setEngineProgram(const QString& program);

    // What the status line says Start will write; empty while there is no
    // disc to run on.
    QString statusText() const;
    // Where the free space of a drive comes from (tests put in their own).
    void setDriveSpaceSource(std::function<DriveSpace(const QString&)> source);

    // Takes the last session's folders, options and window geometry from
    // `settings` and keeps them there when the window closes. Without it the
    // window starts fresh and remembers nothing.
    void rememberIn(std::unique_ptr<QSettings> settings);

    // The disc's summary as the window shows it: its title, the main title
    // with its length and languages; empty before the details are read.
    QString discSummary() const;
    // What Help and About say.
    static QString helpText();
    static QString aboutText();

    // Puts the first dropped name into the field under `position`, or decides
    // by the name itself (a folder holding BDMV, or a disc image, is a source).
    // Several names fill the queue beside the current disc instead.
    void dropFiles(const QStringList& fileNames, QPoint position);
    // The queue of discs beside the current one.
    QueuePanel* queue() const { return m_queue; }

signals:
    // The lists show the lengths, sizes and tooltips of the last source.
    void detailsShown();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpControls();
    void setUpTabOrder();
    void onSourceTaken(bool reread);
    void onChoiceChanged();
    void onStartClicked();
    void onRunEnded(const RunEnding& ending);
    void updateCommandLine();
    void updateStatusLine();
    void setChoiceLocked(bool locked);
    void showSummary();
    void addToQueue(const QStringList& names);
    void showQueue(bool shown);
    void placeQueue();
    EngineChoice choice() const;
    RunEstimate estimate() const;
    void requestEstimate();
    DriveSpace runDriveSpace() const;

    std::unique_ptr<Dialogs> m_desktop;
    SourcePanel* m_source = nullptr;
    DiscLists* m_lists = nullptr;
    RunView* m_run = nullptr;
    QueuePanel* m_queue = nullptr;
    StatusLine* m_status = nullptr;
    RunEstimator* m_estimator = nullptr;  // what Start will write, worked out away from the window
    QLineEdit* m_commandLineEdit = nullptr;
    QLabel* m_commandLineLabel = nullptr;
    QLabel* m_summary = nullptr;
    QToolButton* m_helpButton = nullptr;
    std::unique_ptr<QSettings> m_settings;

    QString m_engineProgram;
    std::function<DriveSpace(const QString&)> m_driveSpace;
    bool m_asking = false;  // the close question is open
    int m_widthWithoutQueue = 0;  // the width before the queue appeared
};
