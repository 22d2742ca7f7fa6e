// The source panel: the source and target fields with their choosers, the
// engine's options, the check of what is typed or dropped, and what the
// source holds.
#pragma once

#include "DiscScan.h"

#include <QList>
#include <QObject>
#include <QString>

class AnchorLayout;
class Dialogs;
class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QSettings;
class QToolButton;
class QWidget;

class SourcePanel : public QObject {
    Q_OBJECT
public:
    SourcePanel(QWidget* window, Dialogs& desktop);

    // Creates the fields, choosers and option boxes in the window.
    void setUp(AnchorLayout& layout);
    QList<QWidget*> tabOrder() const;

    QString sourcePath() const { return m_sourcePath; }
    QString targetPath() const { return m_targetPath; }
    bool fullWithHeads() const { return m_fullWithHeads; }
    // -f as the user ticked it; -F includes it whatever this says.
    bool fullStructure() const { return m_fullStructure; }
    bool prepareRestore() const { return m_prepareRestore; }
    // The source is a folder prepared for a restore.
    bool restoreMode() const { return m_restoreMode; }
    // The last source that passed the check.
    const DiscListing& listing() const { return m_listing; }
    // The source passed the check.
    bool hasDisc() const { return m_hasDisc; }

    // Puts `name` into the field `under` is part of, or decides by the name
    // itself (a folder holding BDMV, or a disc image, is a source).
    void drop(const QString& name, const QWidget* under);
    // Reads the source again after a run changed it, asking nothing.
    void reread();
    // The disc's own title beside the source's caption; none for "".
    void showDiscTitle(const QString& title);
    // "Save disc report…" in the source button's menu.
    QAction* reportAction() const { return m_reportAction; }
    // "Add discs to a queue…": the window opens the queue's chooser.
    QAction* addDiscsAction() const { return m_addDiscsAction; }
    // While an engine runs nothing that makes up its choice can be changed:
    // the fields, their choosers and the options are disabled.
    void setLocked(bool locked);
    // The fields and options of the last session, and saving them for the next.
    void restoreSettings(QSettings& settings);
    void saveSettings(QSettings& settings) const;
    // Where file dialogs of the window start: beside the source.
    QString folderNearSource() const;
    // Marks the target field with what is wrong with the folder a run would
    // write to; "" takes the mark away.
    void markTarget(const QString& problem);
    bool isLocked() const { return m_locked; }

signals:
    // The source changed: the lists follow. `reread`: the same source, read again.
    void sourceTaken(bool reread);
    // The target or an option changed.
    void choiceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSourceTextChanged();
    void onSourceEditingFinished();
    void onOptionToggled();
    void updateEnabled();
    void takeSource(bool quiet);
    bool checkSource();
    void browse(QLineEdit* field, const QString& title);
    void chooseImage();
    void startBesideSource(QFileDialog* dialog);
    QWidget* window() const;
    static void setFieldText(QLineEdit* field, const QString& text);
    static void markField(QLineEdit* field, const QString& problem);

    Dialogs& m_desktop;
    QLineEdit* m_sourceEdit = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QToolButton* m_sourceButton = nullptr;
    QAction* m_sourceFolderAction = nullptr;  // the source button's menu
    QAction* m_sourceImageAction = nullptr;
    QAction* m_reportAction = nullptr;
    QAction* m_addDiscsAction = nullptr;
    QLineEdit* m_targetEdit = nullptr;
    QLabel* m_targetLabel = nullptr;
    QToolButton* m_targetButton = nullptr;
    QCheckBox* m_fullWithHeadsCheck = nullptr;
    QCheckBox* m_fullStructureCheck = nullptr;
    QCheckBox* m_prepareRestoreCheck = nullptr;
    QFileDialog* m_folderDialog = nullptr;
    QFileDialog* m_imageDialog = nullptr;

    QString m_sourcePath;
    QString m_targetPath;
    bool m_fullWithHeads = false;
    bool m_fullStructure = false;
    bool m_prepareRestore = false;
    bool m_restoreMode = false;
    bool m_hasDisc = false;
    bool m_locked = false;
    QString m_lastFolder;  // the folder beside the last session's source
    DiscListing m_listing;
    bool m_sourceTyped = false;     // the pending text change comes from the keyboard
    bool m_sourceUnchecked = false; // typed text that failed the check and was not yet committed
};
