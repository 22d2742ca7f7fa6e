// SarvoGUI's main window: source and target folders, the engine options, the
// playlist and clip lists, the command-line preview and the engine output.
#pragma once

#include "CommandLine.h"
#include "Dialogs.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TSVThread;

class TFrm_SV : public QWidget {
    Q_OBJECT
public:
    enum class ListKind { Playlists, Clips };

    // Uses the desktop's real dialogs unless `dialogs` is given.
    explicit TFrm_SV(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TFrm_SV() override;

    // Controls
    QLineEdit* LaE_Src;
    QToolButton* SpB_Src;
    QLineEdit* LaE_Trg;
    QToolButton* SpB_Trg;
    QCheckBox* ChB_F_Full_files;
    QCheckBox* ChB_f_full;
    QCheckBox* ChB_r_PrepareRestore;
    QTreeWidget* LiV_mpls;
    QTreeWidget* LiV_m2ts;
    QPlainTextEdit* Mem_Output;
    QPushButton* BiB_Start;
    QPushButton* BiB_Stop;
    QLineEdit* LaE_CommandLine;
    QFileDialog* DiD;
    QLabel* LaE_SrcLabel;
    QLabel* LaE_TrgLabel;
    QLabel* LaE_CommandLineLabel;

    // Window state
    QString SourcePath;
    QString TargetPath;
    bool OptionFullFiles = false;
    bool OptionFull = false;
    bool OptionPrepare = false;
    bool RestoreMode = false;
    QStringList MplsNames;
    QStringList M2tsNames;
    QStringList EngineArgs;
    QPointer<TSVThread> Runner;  // null once the latest runner has freed itself

    // The engine program that Start runs: a bare name is looked for beside
    // the GUI first, then on the search path.
    QString EngineProgram;

    // Event handlers
    void FormDropFiles(const QStringList& fileNames, QPoint position);
    void LaE_SrcChange();
    void LaE_TrgChange();
    void SpB_SrcClick();
    void SpB_TrgClick();
    void ChB_F_Full_filesChange();
    void ChB_f_fullChange();
    void ChB_r_PrepareRestoreChange();
    void LiV_mplsSelectItem();
    void LiV_mplsDblClick();
    void LiV_m2tsDblClick();
    void BiB_StartClick();
    void BiB_StopClick();

    // Operations
    void UpdateCommandLine();
    void BuildEngineArgs();
    bool CheckSourceFolder();
    void ScanLists();
    QString SelectedNumbers(ListKind kind) const;
    bool OpenListedFile(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    EngineChoice Choice() const;
    void Browse(QLineEdit* field, const QString& title);
    void OpenFocusedItem(QTreeWidget* list, const QString& folder, const QString& extension,
                         const QString& failure);
    static void SetFieldText(QLineEdit* field, const QString& text);
    void StopRunnersAndWait();

    std::unique_ptr<Dialogs> Desktop;
    QList<QPointer<TSVThread>> Runners;  // every runner started here that may still live
};
