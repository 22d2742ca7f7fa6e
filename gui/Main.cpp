#include "Main.h"

#include "AnchorLayout.h"
#include "EngineProcess.h"
#include "SV_Thread.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

static void InitResources()
{
    Q_INIT_RESOURCE(SarvoGUI);
}

namespace {

const QSize ClientSize(570, 416);
const QSize PictureSize(32, 32);

// Paths are put together by plain concatenation, as the user typed them.
QString Sep()
{
    return QString(QDir::separator());
}

bool IsFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool IsFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

QTreeWidget* MakeList(const QString& name, const QString& column, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({column});
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 55);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible when the list loses the focus.
    QPalette palette = list->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
    return list;
}

// Names of the entries (files or folders) matching `pattern` in `folder`,
// each cut to its first five characters, sorted without regard to case.
QStringList ListNames(const QString& folder, const QString& pattern)
{
    QStringList names;
    const QStringList entries = QDir(folder).entryList(
        {pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    for (const QString& entry : entries)
        names.append(entry.left(5));
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

void FillList(QTreeWidget* list, const QStringList& names)
{
    list->clear();
    for (const QString& name : names)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}

}  // namespace

TFrm_SV::TFrm_SV(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      EngineProgram(EngineFileName()),
      Desktop(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>())
{
    InitResources();
    setObjectName(QStringLiteral("Frm_SV"));
    setWindowTitle(QStringLiteral("SarvoGUI"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);
    setAcceptDrops(true);

    CreateControls();

    setMinimumSize(ClientSize);
    resize(ClientSize);
    if (const QScreen* shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());
}

TFrm_SV::~TFrm_SV()
{
    StopRunnersAndWait();
}

void TFrm_SV::CreateControls()
{
    using A = AnchorLayout;
    auto* layout = new AnchorLayout(ClientSize, this);

    const auto labelledEdit = [&](QLineEdit*& edit, QLabel*& label, const QString& name,
                                  const QString& caption, QRect place, A::Anchors anchors) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAcceptDrops(false);  // dropped files go to the window
        label = new QLabel(caption, this);
        label->setObjectName(name + QStringLiteral("Label"));
        label->setBuddy(edit);
        layout->AddAnchored(edit, place, anchors);
        layout->AddAbove(label, edit);
    };
    const auto folderButton = [&](const QString& name, QLineEdit* beside) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(QIcon(QStringLiteral(":/pictures/folder.png")));
        button->setIconSize(PictureSize);
        layout->AddRightOf(button, QSize(32, 32), beside);
        return button;
    };
    const auto checkBox = [&](const QString& name, const QString& caption, QRect place) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(name);
        layout->AddAnchored(box, place);
        return box;
    };
    const auto pictureButton = [&](const QString& name, const QString& caption,
                                   const QString& picture, QRect place) {
        auto* button = new QPushButton(QIcon(picture), caption, this);
        button->setObjectName(name);
        button->setIconSize(PictureSize);
        layout->AddAnchored(button, place);
        return button;
    };

    labelledEdit(LaE_Src, LaE_SrcLabel, QStringLiteral("LaE_Src"),
                 QStringLiteral("Source - Blu-ray folder"), {8, 20, 522, 23},
                 A::Left | A::Top | A::Right);
    SpB_Src = folderButton(QStringLiteral("SpB_Src"), LaE_Src);
    labelledEdit(LaE_Trg, LaE_TrgLabel, QStringLiteral("LaE_Trg"), QStringLiteral("Target folder"),
                 {8, 65, 522, 23}, A::Left | A::Top | A::Right);
    SpB_Trg = folderButton(QStringLiteral("SpB_Trg"), LaE_Trg);

    ChB_F_Full_files = checkBox(QStringLiteral("ChB_F_Full_files"),
                                QStringLiteral("-F  full disc structure and a chunk from each m2ts file"),
                                {8, 104, 308, 19});
    ChB_f_full = checkBox(QStringLiteral("ChB_f_full"),
                          QStringLiteral("-f  full disc structure without m2ts chunks"), {8, 136, 242, 19});
    ChB_r_PrepareRestore = checkBox(QStringLiteral("ChB_r_PrepareRestore"),
                                    QStringLiteral("-r  prepare m2ts files for later restoring"),
                                    {332, 136, 230, 19});

    LiV_mpls = MakeList(QStringLiteral("LiV_mpls"), QStringLiteral("mpls"), this);
    layout->AddAnchored(LiV_mpls, {8, 184, 110, 165}, A::Left | A::Top | A::Bottom);
    LiV_m2ts = MakeList(QStringLiteral("LiV_m2ts"), QStringLiteral("m2ts"), this);
    layout->AddAnchored(LiV_m2ts, {120, 184, 110, 165}, A::Left | A::Top | A::Bottom);

    Mem_Output = new QPlainTextEdit(this);
    Mem_Output->setObjectName(QStringLiteral("Mem_Output"));
    Mem_Output->setReadOnly(true);
    Mem_Output->setLineWrapMode(QPlainTextEdit::NoWrap);
    Mem_Output->setAcceptDrops(false);
    layout->AddAnchored(Mem_Output, {246, 229, 316, 120}, A::Left | A::Top | A::Right | A::Bottom);

    BiB_Start = pictureButton(QStringLiteral("BiB_Start"), QStringLiteral("Start"),
                              QStringLiteral(":/pictures/start.png"), {246, 184, 162, 42});
    BiB_Stop = pictureButton(QStringLiteral("BiB_Stop"), QStringLiteral("Stop"),
                             QStringLiteral(":/pictures/stop.png"), {456, 184, 106, 42});

    labelledEdit(LaE_CommandLine, LaE_CommandLineLabel, QStringLiteral("LaE_CommandLine"),
                 QStringLiteral("Command-line"), {8, 376, 554, 23}, A::Left | A::Right | A::Bottom);
    LaE_CommandLine->setReadOnly(true);

    DiD = new QFileDialog(this);
    DiD->setObjectName(QStringLiteral("DiD"));
    DiD->setFileMode(QFileDialog::Directory);
    DiD->setOption(QFileDialog::ShowDirsOnly);
    DiD->setViewMode(QFileDialog::Detail);
    DiD->setSizeGripEnabled(true);

    const QList<QWidget*> tabOrder{LaE_Src,  LaE_Trg,    ChB_F_Full_files, ChB_f_full,
                                   ChB_r_PrepareRestore, LiV_mpls, LiV_m2ts, Mem_Output,
                                   BiB_Start, BiB_Stop,  LaE_CommandLine};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    connect(LaE_Src, &QLineEdit::textChanged, this, &TFrm_SV::LaE_SrcChange);
    connect(LaE_Trg, &QLineEdit::textChanged, this, &TFrm_SV::LaE_TrgChange);
    connect(SpB_Src, &QToolButton::clicked, this, &TFrm_SV::SpB_SrcClick);
    connect(SpB_Trg, &QToolButton::clicked, this, &TFrm_SV::SpB_TrgClick);
    connect(ChB_F_Full_files, &QCheckBox::toggled, this, &TFrm_SV::ChB_F_Full_filesChange);
    connect(ChB_f_full, &QCheckBox::toggled, this, &TFrm_SV::ChB_f_fullChange);
    connect(ChB_r_PrepareRestore, &QCheckBox::toggled, this, &TFrm_SV::ChB_r_PrepareRestoreChange);
    connect(LiV_mpls, &QTreeWidget::itemSelectionChanged, this, &TFrm_SV::LiV_mplsSelectItem);
    connect(LiV_m2ts, &QTreeWidget::itemSelectionChanged, this, &TFrm_SV::LiV_mplsSelectItem);
    LiV_mpls->viewport()->installEventFilter(this);
    LiV_m2ts->viewport()->installEventFilter(this);
    connect(BiB_Start, &QPushButton::clicked, this, &TFrm_SV::BiB_StartClick);
    connect(BiB_Stop, &QPushButton::clicked, this, &TFrm_SV::BiB_StopClick);
}

// ---- Dropping -------------------------------------------------------------

void TFrm_SV::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFrm_SV::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            names.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    if (names.isEmpty())
        return;
    event->acceptProposedAction();
    FormDropFiles(names, event->position().toPoint());
}

void TFrm_SV::FormDropFiles(const QStringList& fileNames, QPoint position)
{
    if (fileNames.isEmpty())
        return;
    const QString& name = fileNames.constFirst();

    // The control under the pointer; a part of a control counts as the control.
    QWidget* under = childAt(position);
    while (under && under != LaE_Src && under != SpB_Src && under != LaE_Trg && under != SpB_Trg)
        under = under->parentWidget();

    if (under == LaE_Src || under == SpB_Src)
        SetFieldText(LaE_Src, name);
    else if (under == LaE_Trg || under == SpB_Trg)
        SetFieldText(LaE_Trg, name);
    else if (IsFolder(name + Sep() + QStringLiteral("BDMV")))
        SetFieldText(LaE_Src, name);
    else
        SetFieldText(LaE_Trg, name);
}

// Setting a field to the text it already shows is no change and runs no handler.
void TFrm_SV::SetFieldText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// ---- Fields, browsing and options ------------------------------------------

void TFrm_SV::LaE_SrcChange()
{
    SourcePath = LaE_Src->text();
    if (SourcePath.isEmpty())
        return;
    if (!CheckSourceFolder()) {
        Desktop->ShowError(this, QStringLiteral("No Blu-ray struture found!"));
        return;
    }
    ScanLists();
    BiB_Start->setText(RestoreMode ? QStringLiteral("Start restore") : QStringLiteral("Start"));
    UpdateCommandLine();
}

void TFrm_SV::LaE_TrgChange()
{
    TargetPath = LaE_Trg->text();
    UpdateCommandLine();
}

void TFrm_SV::SpB_SrcClick()
{
    Browse(LaE_Src, QStringLiteral("Select a folder with a Blu-ray sturcture"));
}

void TFrm_SV::SpB_TrgClick()
{
    Browse(LaE_Trg, QStringLiteral("Select a target folder"));
}

// The one dialog serves both fields; only its title changes, so it opens
// where the previous use left it.
void TFrm_SV::Browse(QLineEdit* field, const QString& title)
{
    DiD->setWindowTitle(title);
    if (const std::optional<QString> folder = Desktop->ChooseFolder(*DiD))
        SetFieldText(field, *folder);
}

void TFrm_SV::ChB_F_Full_filesChange()
{
    OptionFullFiles = ChB_F_Full_files->isChecked();
    UpdateCommandLine();
}

void TFrm_SV::ChB_f_fullChange()
{
    OptionFull = ChB_f_full->isChecked();
    UpdateCommandLine();
}

void TFrm_SV::ChB_r_PrepareRestoreChange()
{
    OptionPrepare = ChB_r_PrepareRestore->isChecked();
    UpdateCommandLine();
}

void TFrm_SV::LiV_mplsSelectItem()
{
    UpdateCommandLine();
}

// ---- Command line ----------------------------------------------------------

EngineChoice TFrm_SV::Choice() const
{
    EngineChoice choice;
    choice.SourcePath = SourcePath;
    choice.TargetPath = TargetPath;
    choice.OptionFullFiles = OptionFullFiles;
    choice.OptionFull = OptionFull;
    choice.OptionPrepare = OptionPrepare;
    choice.RestoreMode = RestoreMode;
    choice.PlaylistNumbers = SelectedNumbers(ListKind::Playlists);
    choice.ClipNumbers = SelectedNumbers(ListKind::Clips);
    return choice;
}

void TFrm_SV::UpdateCommandLine()
{
    LaE_CommandLine->setText(CommandLinePreview(EngineBesideGui(), Choice()));
    LaE_CommandLine->setCursorPosition(0);  // show the line from its start
}

void TFrm_SV::BuildEngineArgs()
{
    EngineArgs = EngineArguments(Choice());
}

// ---- Source scan -----------------------------------------------------------

bool TFrm_SV::CheckSourceFolder()
{
    QString bdmv = SourcePath + Sep() + QStringLiteral("BDMV");
    if (!IsFolder(bdmv))
        return false;
    bdmv += Sep();
    const bool found = IsFolder(bdmv + QStringLiteral("CLIPINF"))
                       && IsFolder(bdmv + QStringLiteral("PLAYLIST"))
                       && IsFolder(bdmv + QStringLiteral("STREAM"))
                       && IsFile(bdmv + QStringLiteral("index.bdmv"))
                       && IsFile(bdmv + QStringLiteral("MovieObject.bdmv"));
    RestoreMode = IsFile(bdmv + QStringLiteral("STREAM") + Sep() + QStringLiteral("restore.disc"));
    return found;
}

void TFrm_SV::ScanLists()
{
    const QString bdmv = SourcePath + Sep() + QStringLiteral("BDMV") + Sep();
    MplsNames = ListNames(bdmv + QStringLiteral("PLAYLIST"), QStringLiteral("*.mpls"));
    FillList(LiV_mpls, MplsNames);
    M2tsNames = ListNames(bdmv + QStringLiteral("STREAM"), QStringLiteral("*.m2ts"));
    FillList(LiV_m2ts, M2tsNames);
}

QString TFrm_SV::SelectedNumbers(ListKind kind) const
{
    const QTreeWidget* list = kind == ListKind::Playlists ? LiV_mpls : LiV_m2ts;
    const QStringList& names = kind == ListKind::Playlists ? MplsNames : M2tsNames;
    QStringList selected;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            selected.append(names.at(i));
    }
    return selected.join(QLatin1Char(','));
}

// ---- Opening a listed file -------------------------------------------------

bool TFrm_SV::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == LiV_mpls->viewport())
            LiV_mplsDblClick();
        else if (watched == LiV_m2ts->viewport())
            LiV_m2tsDblClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TFrm_SV::LiV_mplsDblClick()
{
    OpenFocusedItem(LiV_mpls, QStringLiteral("PLAYLIST"), QStringLiteral(".mpls"),
                    QStringLiteral("mpls file could not be opened"));
}

void TFrm_SV::LiV_m2tsDblClick()
{
    OpenFocusedItem(LiV_m2ts, QStringLiteral("STREAM"), QStringLiteral(".m2ts"),
                    QStringLiteral("m2ts file could not be opened"));
}

void TFrm_SV::OpenFocusedItem(QTreeWidget* list, const QString& folder, const QString& extension,
                              const QString& failure)
{
    const QTreeWidgetItem* focused = list->currentItem();
    if (!focused)
        return;
    const QString path = SourcePath + Sep() + QStringLiteral("BDMV") + Sep() + folder + Sep()
                         + focused->text(0) + extension;
    if (!OpenListedFile(path))
        Desktop->ShowError(this, failure);
}

// Some desktops accept a request for a missing file and fail later, out of
// sight; a file that is not there is refused here already.
bool TFrm_SV::OpenListedFile(const QString& path)
{
    return QFileInfo::exists(path) && Desktop->OpenFile(path);
}

// ---- Engine runs -----------------------------------------------------------

void TFrm_SV::BiB_StartClick()
{
    BuildEngineArgs();
    Mem_Output->clear();
    auto* runner = new TSVThread(this);
    Runner = runner;
    Runners.removeAll(nullptr);
    Runners.append(runner);
    runner->SetEngineProgram(EngineProgram);
    runner->SetEngineArgs(EngineArgs);
    runner->start();
}

void TFrm_SV::BiB_StopClick()
{
    if (Runner)
        Runner->StopRequested = true;
}

void TFrm_SV::closeEvent(QCloseEvent* event)
{
    StopRunnersAndWait();
    QWidget::closeEvent(event);
}

// Every engine started from this window is ended before the window goes, so
// none goes on writing once nobody shows its output. A runner never waits for
// the GUI thread once it is asked to stop, so waiting here cannot lock up.
void TFrm_SV::StopRunnersAndWait()
{
    Runners.removeAll(nullptr);
    for (const QPointer<TSVThread>& runner : std::as_const(Runners))
        runner->StopRequested = true;
    for (const QPointer<TSVThread>& runner : std::as_const(Runners)) {
        if (runner)
            runner->wait();
    }
}
