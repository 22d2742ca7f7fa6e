// The queue panel beside the current disc: discs added by dropping several
// or through "Add discs…" (folders, images, or a library folder whose discs
// the engine's library rule finds), each read in the background, and the
// queue's run, one disc after another through the window's run view, each
// exactly as a single Start of it would run.
#pragma once

#include "DriveSpace.h"
#include "QueueModel.h"
#include "RunEstimate.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class Dialogs;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableView;
class QThreadPool;
class QWidget;
class RunView;
struct RunEnding;

class QueuePanel : public QObject {
    Q_OBJECT
public:
    // The panel's width in the window's design.
    static constexpr int DesignWidth = 470;

    QueuePanel(QWidget* window, Dialogs& desktop, RunView& run);
    // Abandons the reads still going and waits for them.
    ~QueuePanel() override;

    QWidget* widget() const { return m_panel; }
    QList<QWidget*> tabOrder() const;
    QueueModel& model() { return m_model; }
    const QueueModel& model() const { return m_model; }

    // Adds the discs among `names` (disc folders, images, or library folders
    // searched by the library rule), each with the given options; the ones
    // already queued are left as they are. Found and read off the window's thread.
    void add(const QStringList& names, bool allClips, bool fullStructure, bool prepareRestore);
    // "Add discs…" for a disc or library folder.
    void chooseFolder();
    // Discs are still being found or read.
    bool isReading() const { return m_finding > 0 || m_reading > 0; }

    // Where the runs write: into `<folder>/<disc name>`, or without a folder
    // to each disc's default target.
    void setTargetFolder(const QString& folder) { m_model.setTargetFolder(folder); }
    // The engine program and the free space of a drive, as a single Start has them.
    void setEngineProgram(const QString& program) { m_program = program; }
    void setDriveSpaceSource(std::function<DriveSpace(const QString&)> source) { m_driveSpace = std::move(source); }

    // Starts the queue: the checks a single Start makes, then the first disc.
    void start();
    // The current run is ended; the rest do not start.
    void stop();
    bool isRunning() const { return m_running; }
    // The run view's run of the current disc ended.
    void runEnded(const RunEnding& ending);
    // The queue's progress and time left while it runs; its summary after.
    QString statusText() const;
    // While a single run goes, the queue can be neither started nor changed.
    void setSingleRunGoing(bool going);
    void saveReport();

signals:
    // Rows came or went: the window shows the panel while it has any.
    void rowsChanged(int rows);
    void started();
    // A disc's run starts with `choice`: the window shows its command line.
    void runStarting(const EngineChoice& choice);
    // "Add discs…" chose `names`: the window adds them with its options.
    void addRequested(const QStringList& names);
    void statusChanged(const QString& text);
    void ended();

private:
    struct Found;
    void onFound(const std::shared_ptr<Found>& found);
    void read(quint64 id, const QString& source);
    void startNext();
    void finish();
    void onProgress(double fraction);
    void updateButtons();
    void chooseDiscs(QFileDialog* dialog);
    void removeSelected();
    RunEstimate estimateOf(const QueueEntry& entry, const EngineChoice& choice) const;

    QWidget* m_window;
    Dialogs& m_desktop;
    RunView& m_run;
    QueueModel m_model;
    QWidget* m_panel = nullptr;
    QTableView* m_view = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QLabel* m_summary = nullptr;
    QFileDialog* m_folderDialog = nullptr;
    QFileDialog* m_imageDialog = nullptr;
    QFileDialog* m_reportDialog = nullptr;

    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<std::atomic<bool>> m_abandoned;
    int m_finding = 0;
    int m_reading = 0;

    QString m_program;
    std::function<DriveSpace(const QString&)> m_driveSpace;
    bool m_running = false;
    bool m_stopping = false;
    bool m_singleRun = false;
    quint64 m_current = 0;        // the disc running
    QList<quint64> m_order;       // the discs of this queue's run, in their order
    QList<double> m_weights;      // their shares of the queue's work, item for item
    QElapsedTimer m_clock;
    double m_totalWeight = 0;
    QString m_status;
};
