#include "SourcePanel.h"

#include "AnchorLayout.h"
#include "Dialogs.h"
#include "disc/SourceTree.h"
#include "PathText.h"
#include "SourceProblem.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QSettings>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

#include <optional>
#include <utility>

namespace {

const QSize PictureSize(32, 32);

// A file that holds a disc image, as the engine opens it.
bool isDiscImage(const QString& path)
{
    sv::SourceTree tree;
    return !path.isEmpty() && tree.Open(toEnginePath(path)) == sv::SourceTree::Kind::Image;
}

}  // namespace

SourcePanel::SourcePanel(QWidget* window, Dialogs& desktop) : QObject(window), m_desktop(desktop) {}

QWidget* SourcePanel::window() const
{
    return static_cast<QWidget*>(parent());
}

void SourcePanel::setUp(AnchorLayout& layout)
{
    using A = AnchorLayout;
    QWidget* window = this->window();
    const auto labelledEdit = [&](QLineEdit*& edit, QLabel*& label, const QString& name, const QString& caption,
                                  QRect place) {
        edit = new QLineEdit(window);
        edit->setObjectName(name);
        edit->setAcceptDrops(false);  // dropped files go to the window
        label = new QLabel(caption, window);
        label->setObjectName(name + QStringLiteral("Label"));
        label->setBuddy(edit);
        layout.addAnchored(edit, place, A::Left | A::Top | A::Right);
        layout.addAbove(label, edit);
    };
    // The choosers take the keyboard focus like any button: Space opens them.
    const auto folderButton = [&](const QString& name, const QString& purpose, QLineEdit* beside) {
        auto* button = new QToolButton(window);
        button->setObjectName(name);
        button->setToolTip(purpose);
        button->setAccessibleName(purpose);  // a picture alone says nothing to a screen reader
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // A flat button's own focus frame is faint: the focused one is ringed.
        button->setStyleSheet(QStringLiteral("QToolButton:focus { border: 2px solid palette(highlight); border-radius: 4px; }"));
        button->installEventFilter(this);  // Return and Enter press it
        button->setIcon(QIcon(QStringLiteral(":/pictures/folder.png")));
        button->setIconSize(PictureSize);
        layout.addRightOf(button, QSize(32, 32), beside);
        return button;
    };
    const auto checkBox = [&](const QString& name, const QString& caption, QRect place, const QString& tip) {
        auto* box = new QCheckBox(caption, window);
        box->setObjectName(name);
        box->setToolTip(tip);
        layout.addAnchored(box, place);
        return box;
    };

    labelledEdit(m_sourceEdit, m_sourceLabel, QStringLiteral("sourceEdit"), QStringLiteral("Source - Blu-ray folder"),
                 {8, 20, 522, 23});
    m_sourceButton = folderButton(QStringLiteral("sourceBrowseButton"), QStringLiteral("Choose the source folder"),
                                  m_sourceEdit);
    // A source is a folder or a disc image: the button asks which.
    auto* sourceMenu = new QMenu(m_sourceButton);
    sourceMenu->setObjectName(QStringLiteral("sourceMenu"));
    m_sourceFolderAction = sourceMenu->addAction(QStringLiteral("Folder…"));
    m_sourceFolderAction->setObjectName(QStringLiteral("sourceFolderAction"));
    m_sourceImageAction = sourceMenu->addAction(QStringLiteral("Disc image…"));
    m_sourceImageAction->setObjectName(QStringLiteral("sourceImageAction"));
    sourceMenu->addSeparator();
    m_reportAction = sourceMenu->addAction(QStringLiteral("Save disc report…"));
    m_reportAction->setObjectName(QStringLiteral("reportAction"));
    m_reportAction->setEnabled(false);  // once the disc is read
    m_addDiscsAction = sourceMenu->addAction(QStringLiteral("Add discs to a queue…"));
    m_addDiscsAction->setObjectName(QStringLiteral("addDiscsAction"));
    m_sourceButton->setMenu(sourceMenu);
    m_sourceButton->setPopupMode(QToolButton::InstantPopup);
    labelledEdit(m_targetEdit, m_targetLabel, QStringLiteral("targetEdit"), QStringLiteral("Target folder"),
                 {8, 65, 522, 23});
    m_targetButton = folderButton(QStringLiteral("targetBrowseButton"), QStringLiteral("Choose the target folder"),
                                  m_targetEdit);

    m_fullWithHeadsCheck = checkBox(QStringLiteral("fullWithHeadsCheck"),
                                    QStringLiteral("-F  full disc structure and a chunk from each m2ts file"),
                                    {8, 104, 308, 19},
                                    QStringLiteral("Copies every folder of the disc and the head of every clip; "
                                                   "the lists' selections are not used"));
    m_fullStructureCheck = checkBox(QStringLiteral("fullStructureCheck"),
                                    QStringLiteral("-f  full disc structure without m2ts chunks"), {8, 136, 242, 19},
                                    QStringLiteral("Copies the disc's optional folders too (CERTIFICATE, AUXDATA, BDJO, "
                                                   "JAR, META); the clips as chosen in the lists"));
    m_prepareRestoreCheck = checkBox(QStringLiteral("prepareRestoreCheck"),
                                     QStringLiteral("-r  prepare m2ts files for later restoring"), {332, 136, 230, 19},
                                     QStringLiteral("Writes the clips cut into chunks with restore.disc, so that the "
                                                    "copy can later be brought back to the clips' full sizes"));

    m_folderDialog = new QFileDialog(window);
    m_folderDialog->setObjectName(QStringLiteral("folderDialog"));
    m_folderDialog->setFileMode(QFileDialog::Directory);
    m_folderDialog->setOption(QFileDialog::ShowDirsOnly);
    m_folderDialog->setViewMode(QFileDialog::Detail);
    m_folderDialog->setSizeGripEnabled(true);

    m_imageDialog = new QFileDialog(window);
    m_imageDialog->setObjectName(QStringLiteral("imageDialog"));
    m_imageDialog->setFileMode(QFileDialog::ExistingFile);
    m_imageDialog->setNameFilters({QStringLiteral("Disc images (*.iso)"), QStringLiteral("All files (*)")});
    m_imageDialog->setViewMode(QFileDialog::Detail);
    m_imageDialog->setSizeGripEnabled(true);
    m_imageDialog->setWindowTitle(QStringLiteral("Select a Blu-ray disc image"));

    // A keystroke signals textEdited before textChanged: the flag tells the
    // change handler that the user is still typing.
    connect(m_sourceEdit, &QLineEdit::textEdited, this, [this] { m_sourceTyped = true; });
    connect(m_sourceEdit, &QLineEdit::textChanged, this, &SourcePanel::onSourceTextChanged);
    connect(m_sourceEdit, &QLineEdit::editingFinished, this, &SourcePanel::onSourceEditingFinished);
    // A committed target shows the path it is taken as.
    connect(m_targetEdit, &QLineEdit::editingFinished, this,
            [this] { setFieldText(m_targetEdit, pathFromField(m_targetEdit->text())); });
    // Paths complete as they are typed: folders, and for the source disc images too.
    const auto addCompleter = [this](QLineEdit* field, QDir::Filters filters, const QStringList& files) {
        auto* model = new QFileSystemModel(field);
        model->setFilter(filters | QDir::NoDotAndDotDot | QDir::AllDirs);
        model->setNameFilters(files);
        model->setNameFilterDisables(false);
        model->setRootPath(QString());
        auto* completer = new QCompleter(model, field);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        field->setCompleter(completer);
        // The folder being typed in is read as it is reached.
        connect(field, &QLineEdit::textEdited, model, [model](const QString& text) {
            const QString path = QDir::fromNativeSeparators(pathFromField(text));
            model->index(path.endsWith(QLatin1Char('/')) ? path : QFileInfo(path).path());
        });
    };
    addCompleter(m_sourceEdit, QDir::Files, {QStringLiteral("*.iso")});
    addCompleter(m_targetEdit, QDir::Filters(), {});
    connect(m_targetEdit, &QLineEdit::textChanged, this, [this] {
        m_targetPath = pathFromField(m_targetEdit->text());
        emit choiceChanged();
    });
    connect(m_sourceFolderAction, &QAction::triggered, this,
            [this] { browse(m_sourceEdit, QStringLiteral("Select a folder with a Blu-ray sturcture")); });
    connect(m_sourceImageAction, &QAction::triggered, this, &SourcePanel::chooseImage);
    connect(m_targetButton, &QToolButton::clicked, this,
            [this] { browse(m_targetEdit, QStringLiteral("Select a target folder")); });
    for (QCheckBox* box : {m_fullWithHeadsCheck, m_fullStructureCheck, m_prepareRestoreCheck})
        connect(box, &QCheckBox::toggled, this, &SourcePanel::onOptionToggled);
}

QList<QWidget*> SourcePanel::tabOrder() const
{
    return {m_sourceEdit, m_sourceButton, m_targetEdit, m_targetButton,
            m_fullWithHeadsCheck, m_fullStructureCheck, m_prepareRestoreCheck};
}

// Return and Enter press a focused chooser as Space does; the source's opens its menu.
bool SourcePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_sourceButton || watched == m_targetButton)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_sourceButton)
                m_sourceButton->showMenu();
            else
                m_targetButton->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- The source ----------------------------------------------------------------

// Typing checks quietly: a box at every keystroke that does not yet make a
// Blu-ray folder would take the keyboard away. Any other change (a drop, the
// folder dialog, code) is checked at once, with the box.
void SourcePanel::onSourceTextChanged()
{
    takeSource(std::exchange(m_sourceTyped, false));
}

// Return or leaving the field commits what was typed.
void SourcePanel::onSourceEditingFinished()
{
    // The field shows the path it is taken as; the new text is checked as
    // any other change is, with the box.
    if (const QString path = pathFromField(m_sourceEdit->text()); path != m_sourceEdit->text()) {
        m_sourceUnchecked = false;
        m_sourceEdit->setText(path);
        return;
    }
    // A click on the source's chooser moves the focus there first: a box
    // opened now would take that click. The user is choosing another source;
    // the field is marked, and its box waits for the next commit.
    if (m_sourceUnchecked && QApplication::focusWidget() == m_sourceButton) {
        if (!m_sourcePath.isEmpty() && !checkSource())
            markField(m_sourceEdit, sourceProblemText(m_sourcePath));
        return;
    }
    if (!std::exchange(m_sourceUnchecked, false))
        return;
    if (!m_sourcePath.isEmpty() && !checkSource()) {
        markField(m_sourceEdit, sourceProblemText(m_sourcePath));
        m_desktop.showError(window(), sourceProblemText(m_sourcePath));
    }
}

// The window follows the text: a text that is no Blu-ray folder shows no
// lists and no restore.
void SourcePanel::takeSource(bool quiet)
{
    m_sourcePath = pathFromField(m_sourceEdit->text());
    m_sourceUnchecked = false;
    m_hasDisc = !m_sourcePath.isEmpty() && checkSource();
    if (!m_hasDisc) {
        m_restoreMode = false;
        m_listing = DiscListing();
    }
    updateEnabled();
    // A typed text is marked once it is committed, as the box comes then.
    if (m_hasDisc || m_sourcePath.isEmpty() || !quiet)
        markField(m_sourceEdit, m_hasDisc || m_sourcePath.isEmpty() ? QString() : sourceProblemText(m_sourcePath));
    else
        markField(m_sourceEdit, {});
    emit sourceTaken(false);
    if (m_hasDisc || m_sourcePath.isEmpty())
        return;
    if (quiet)
        m_sourceUnchecked = true;
    else
        m_desktop.showError(window(), sourceProblemText(m_sourcePath));
}

void SourcePanel::showDiscTitle(const QString& title)
{
    const QString caption = QStringLiteral("Source - Blu-ray folder");
    m_sourceLabel->setText(title.isEmpty() ? caption : QStringLiteral("%1 - \u201c%2\u201d").arg(caption, title));
    m_sourceLabel->adjustSize();
}

void SourcePanel::reread()
{
    if (m_sourcePath.isEmpty())
        return;
    m_hasDisc = checkSource();
    if (!m_hasDisc) {
        m_restoreMode = false;
        m_listing = DiscListing();
    }
    updateEnabled();
    emit sourceTaken(true);
}

// A Blu-ray source holds the structure the engine asks for; it was prepared
// for a restore when STREAM holds restore.disc (a disc image never is).
bool SourcePanel::checkSource()
{
    const DiscListing listing = DiscScan::list(m_sourcePath);
    m_restoreMode = listing.structureFound && listing.restoreMode;
    if (listing.structureFound)
        m_listing = listing;
    return listing.structureFound;
}

// ---- Choosers and drops ----------------------------------------------------------

// A dialog's first use starts beside the current source (or where the last
// session's source was); later ones open where the previous use left them.
void SourcePanel::startBesideSource(QFileDialog* dialog)
{
    if (dialog->property("used").toBool())
        return;
    dialog->setProperty("used", true);
    const QString beside = folderNearSource();
    if (!beside.isEmpty())
        dialog->setDirectory(QDir::fromNativeSeparators(beside));
}

QString SourcePanel::folderNearSource() const
{
    const QString beside =
        m_sourcePath.isEmpty() ? QString() : folderBeside(QFileInfo(QDir::fromNativeSeparators(m_sourcePath)).path());
    return beside.isEmpty() ? folderBeside(m_lastFolder) : beside;
}

void SourcePanel::chooseImage()
{
    startBesideSource(m_imageDialog);
    if (const std::optional<QString> image = m_desktop.chooseFolder(*m_imageDialog))
        setFieldText(m_sourceEdit, *image);
}

// The one dialog serves both fields; only its title changes, so it opens
// where the previous use left it.
void SourcePanel::browse(QLineEdit* field, const QString& title)
{
    m_folderDialog->setWindowTitle(title);
    startBesideSource(m_folderDialog);
    if (const std::optional<QString> folder = m_desktop.chooseFolder(*m_folderDialog))
        setFieldText(field, *folder);
}

void SourcePanel::drop(const QString& name, const QWidget* under)
{
    // A part of a control counts as the control.
    while (under && under != m_sourceEdit && under != m_sourceButton && under != m_targetEdit && under != m_targetButton)
        under = under->parentWidget();
    if (under == m_sourceEdit || under == m_sourceButton)
        setFieldText(m_sourceEdit, name);
    else if (under == m_targetEdit || under == m_targetButton)
        setFieldText(m_targetEdit, name);
    else if (QFileInfo(name + QDir::separator() + QStringLiteral("BDMV")).isDir() || isDiscImage(name))
        setFieldText(m_sourceEdit, name);
    else
        setFieldText(m_targetEdit, name);
}

void SourcePanel::markTarget(const QString& problem)
{
    markField(m_targetEdit, problem);
}

// A field whose text is wrong shows it by its colour, its tooltip and its
// description for screen readers, until the text is right or gone.
void SourcePanel::markField(QLineEdit* field, const QString& problem)
{
    if (field->property("problem").toString() == problem)
        return;
    field->setProperty("problem", problem);
    field->setToolTip(problem);
    field->setAccessibleDescription(problem);
    QPalette palette = field->parentWidget()->palette();
    if (!problem.isEmpty()) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Base, QColor(0xff, 0xe4, 0xe1));
    }
    field->setPalette(palette);
}

// Setting a field to the text it already shows is no change and runs no handler.
void SourcePanel::setFieldText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// ---- Options ---------------------------------------------------------------------

// -F includes -f: while it is ticked, -f shows ticked and cannot be changed;
// untick -F and -f shows the user's own choice again.
void SourcePanel::onOptionToggled()
{
    const bool wasFullWithHeads = m_fullWithHeads;
    m_fullWithHeads = m_fullWithHeadsCheck->isChecked();
    if (!wasFullWithHeads && !m_fullWithHeads)
        m_fullStructure = m_fullStructureCheck->isChecked();
    m_prepareRestore = m_prepareRestoreCheck->isChecked();
    {
        const QSignalBlocker quiet(m_fullStructureCheck);
        m_fullStructureCheck->setChecked(m_fullWithHeads || m_fullStructure);
    }
    updateEnabled();
    emit choiceChanged();
}

// ---- Settings --------------------------------------------------------------------

// The last session's folders come back only while they are still there (a
// source only while it is a disc): a fresh start otherwise.
void SourcePanel::restoreSettings(QSettings& settings)
{
    m_lastFolder = settings.value(QStringLiteral("lastFolder")).toString();
    const QString target = settings.value(QStringLiteral("target")).toString();
    if (!target.isEmpty() && QFileInfo(QDir::fromNativeSeparators(target)).isDir())
        setFieldText(m_targetEdit, target);
    m_fullWithHeadsCheck->setChecked(settings.value(QStringLiteral("options/fullWithHeads"), false).toBool());
    if (!m_fullWithHeadsCheck->isChecked())
        m_fullStructureCheck->setChecked(settings.value(QStringLiteral("options/fullStructure"), false).toBool());
    m_prepareRestoreCheck->setChecked(settings.value(QStringLiteral("options/prepareRestore"), false).toBool());
    const QString source = settings.value(QStringLiteral("source")).toString();
    if (!source.isEmpty() && DiscScan::list(source).structureFound)
        setFieldText(m_sourceEdit, source);
}

void SourcePanel::saveSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("source"), m_hasDisc ? m_sourcePath : QString());
    settings.setValue(QStringLiteral("target"), m_targetPath);
    settings.setValue(QStringLiteral("options/fullWithHeads"), m_fullWithHeads);
    settings.setValue(QStringLiteral("options/fullStructure"), m_fullStructure);
    settings.setValue(QStringLiteral("options/prepareRestore"), m_prepareRestore);
    const QString last = m_hasDisc ? folderBeside(QFileInfo(QDir::fromNativeSeparators(m_sourcePath)).path()) : m_lastFolder;
    settings.setValue(QStringLiteral("lastFolder"), last);
}

void SourcePanel::setLocked(bool locked)
{
    m_locked = locked;
    updateEnabled();
}

// A restore takes the source alone: the target and the options, which it
// would ignore, cannot be set for it.
void SourcePanel::updateEnabled()
{
    const bool copy = !m_locked && !m_restoreMode;
    m_sourceEdit->setEnabled(!m_locked);
    m_sourceButton->setEnabled(!m_locked);
    m_targetEdit->setEnabled(copy);
    m_targetButton->setEnabled(copy);
    m_fullWithHeadsCheck->setEnabled(copy);
    m_fullStructureCheck->setEnabled(copy && !m_fullWithHeads);
    m_prepareRestoreCheck->setEnabled(copy);
}
