// SarvoGUI's main window: source and target folders, the engine options, the
// playlist and clip lists, the command-line preview and the engine output.
#pragma once

#include "CommandLine.h"
#include "Dialogs.h"
#include "DiscScan.h"
#include "DriveSpace.h"
#include "EngineProgress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class EngineRunner;
class OutputView;
class TaskbarProgress;
class QProgressBar;
class QStatusBar;
class QTimer;
struct RunEnding;
class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    enum class ListKind { Playlists, Clips };

    // Uses the desktop's real dialogs unless `dialogs` is given.
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's state as the controls last set it.
    QString sourcePath() const { return m_sourcePath; }
    QString targetPath() const { return m_targetPath; }
    bool fullWithHeads() const { return m_fullWithHeads; }
    bool fullStructure() const { return m_fullStructure; }
    bool prepareRestore() const { return m_prepareRestore; }
    // The source is a folder prepared for a restore: Start runs "-R".
    bool restoreMode() const { return m_restoreMode; }
    // The names shown in the playlist and clip lists, item for item.
    QStringList playlistNames() const { return m_playlistNames; }
    QStringList clipNames() const { return m_clipNames; }
    // The selected items' names in list order, joined by ",".
    QString selectedNumbers(ListKind kind) const;
    // The engine's arguments as Start hands them over, one item each.
    QStringList engineArguments() const { return engineArgumentList(choice()); }
    // The engine run going on, or null.
    EngineRunner* runner() const;

    // The engine program that Start runs: a bare name is looked for beside
    // the GUI first, then on the search path.
    QString engineProgram() const { return m_engineProgram; }
    void setEngineProgram(const QString& program) { m_engineProgram = program; }

    // What the status line says Start will write; empty while there is
    // nothing to run.
    QString statusText() const;
    // Where the free space of a drive comes from (tests put in their own).
    void setDriveSpaceSource(std::function<DriveSpace(const QString&)> source);

    // Puts the first dropped name into the field under `position`, or decides
    // by the name itself (a folder holding BDMV, or a disc image, is a source).
    void dropFiles(const QStringList& fileNames, QPoint position);

signals:
    // The lists show the lengths, sizes and tooltips of the last source.
    void detailsShown();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSourceTextChanged();
    void onSourceEdited();
    void onSourceEditingFinished();
    void onTargetTextChanged();
    void onSourceBrowseClicked();
    void onSourceImageClicked();
    void onTargetBrowseClicked();
    void onOptionToggled();
    void onListSelectionChanged();
    void onStartClicked();
    void onStopClicked();
    void onEngineOutput(const QByteArray& readBuffer, const QByteArray& outputText);
    void onEngineFailedToStart(const QString& program, const QString& reason);
    void onEngineFinished();
    void onDetailsRead(const DiscDetails& details);
    void showDetailsSlice();

private:
    // The set-up: the controls and their places, the tab order, the signals.
    void createControls();
    void setUpTabOrder();
    void connectControls();
    // Takes the source field's text; a failed check shows the error box
    // only when `quiet` is false.
    void takeSource(bool quiet);
    bool checkSourceFolder();
    void scanLists();
    void updateCommandLine();
    void updateStartButton();
    void updateStatusLine();
    DriveSpace runDriveSpace() const;
    bool confirmSpace();
    void showProgress();
    EngineChoice choice() const;
    void browse(QLineEdit* field, const QString& title);
    void openFocusedItem(QTreeWidget* list, const QString& folder, const QString& extension,
                         const QString& failure);
    bool openListedFile(const QString& path);
    static void setFieldText(QLineEdit* field, const QString& text);
    void stopEngineAndWait();
    void showEnding(const RunEnding& ending);

    // Controls
    QLineEdit* m_sourceEdit = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QToolButton* m_sourceBrowseButton = nullptr;
    QAction* m_sourceFolderAction = nullptr;  // the source button's menu
    QAction* m_sourceImageAction = nullptr;
    QLineEdit* m_targetEdit = nullptr;
    QLabel* m_targetLabel = nullptr;
    QToolButton* m_targetBrowseButton = nullptr;
    QCheckBox* m_fullWithHeadsCheck = nullptr;
    QCheckBox* m_fullStructureCheck = nullptr;
    QCheckBox* m_prepareRestoreCheck = nullptr;
    QTreeWidget* m_playlistList = nullptr;
    QTreeWidget* m_clipList = nullptr;
    OutputView* m_outputView = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLineEdit* m_commandLineEdit = nullptr;
    QLabel* m_commandLineLabel = nullptr;
    QFileDialog* m_folderDialog = nullptr;
    QFileDialog* m_imageDialog = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    DiscDetailsReader* m_detailsReader = nullptr;
    QTimer* m_detailsTimer = nullptr;
    std::unique_ptr<TaskbarProgress> m_taskbar;

    // State
    QString m_sourcePath;
    QString m_targetPath;
    bool m_fullWithHeads = false;
    bool m_fullStructure = false;
    bool m_prepareRestore = false;
    bool m_restoreMode = false;
    QStringList m_playlistNames;
    QStringList m_clipNames;
    DiscListing m_listing;          // the last source that passed the check
    DiscDetails m_details;          // its details, once read
    int m_detailsRow = 0;           // the first row whose details are not shown yet
    QString m_startCaption;        // "Start" or "Start restore", as the last accepted source says
    bool m_sourceTyped = false;    // the pending text change comes from the keyboard
    bool m_sourceUnchecked = false; // typed text that failed the check and was not yet committed
    QString m_engineProgram;
    QPointer<EngineRunner> m_runner;
    EngineChoice m_runChoice;       // what the running engine was started with
    EngineProgress m_progress;
    QByteArray m_shownOutput;       // the run's output without the machine progress lines
    QElapsedTimer m_runClock;
    std::function<DriveSpace(const QString&)> m_driveSpace;

    std::unique_ptr<Dialogs> m_desktop;
};
