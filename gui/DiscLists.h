// The disc lists: playlists with their lengths and clips with their sizes,
// 3D, UHD and HDR marked beside them, tooltips with the details (languages,
// video, the titles that play a playlist, the main title and why), the main
// title in bold and the playlists passed over for it greyed, the selection
// the engine gets, a double click that opens the file under the pointer, and
// the disc report saved for scripts.
#pragma once

#include "DiscScan.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class AnchorLayout;
class Dialogs;
class QFileDialog;
class QTimer;
class QTreeWidget;
class QWidget;

class DiscLists : public QObject {
    Q_OBJECT
public:
    enum class Kind { Playlists, Clips };

    DiscLists(QWidget* window, Dialogs& desktop);
    ~DiscLists() override;

    // Creates the two lists in the window.
    void setUp(AnchorLayout& layout);
    QList<QWidget*> tabOrder() const;

    // Lists the names of `listing` at once and reads the details of
    // `sourcePath` in the background; the selection goes.
    void show(const QString& sourcePath, const DiscListing& listing);
    // Empty lists, and any reading stopped.
    void clear();

    QStringList names(Kind kind) const { return kind == Kind::Playlists ? m_playlistNames : m_clipNames; }
    // The selected items' names in list order, joined by ",".
    QString selectedNumbers(Kind kind) const;
    // The details once shown; empty before.
    const DiscDetails& details() const { return m_details; }
    // The details are not all shown yet.
    bool isReading() const;
    // While an engine runs the selection it was started with stays: the
    // lists are disabled.
    void setLocked(bool locked);
    // Asks where to save the disc report (JSON) and writes it there.
    void saveReport();

    // The item rows' texts as shown: "00001.m2ts" tooltip lines and so on.
    static QString playlistToolTip(const QString& name, const PlaylistDetails& playlist);
    // What a screen reader says of a playlist row beside its name: its
    // length, and whether it is the main title or passed over, and why.
    static QString playlistDescription(const PlaylistDetails& playlist);
    static QString clipToolTip(const QString& name, const ClipDetails& clip);
    // What a screen reader says of a clip row beyond its name and size: that
    // it is a 3D dependent view, and of which playlists; empty otherwise.
    static QString clipDescription(const ClipDetails& clip);
    // The short marks of a playlist's video: "3D", "UHD", and its dynamic
    // range ("HDR10", "HDR10+", "Dolby Vision").
    static QStringList playlistMarks(const PlaylistDetails& playlist);
    // "Played by First Play, title 1, title 3"; empty when no title plays it.
    static QString playedBy(const PlaylistDetails& playlist);
    // The length column: the marks (the dynamic range as "HDR") before the
    // length, "3D UHD HDR 2:00:00"; empty for a playlist that cannot be read.
    static QString lengthText(const PlaylistDetails& playlist);

signals:
    // The user changed the selection.
    void selectionChanged();
    // The lists show the lengths, sizes and tooltips of the last source.
    void detailsShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Row;
    void fillList(QTreeWidget* list, Kind kind, const QStringList& names);
    // A row's tooltip (role Qt::ToolTipRole) or accessible description once
    // its details are shown; none before.
    std::optional<QString> rowText(Kind kind, int row, int role) const;
    void onDetailsRead(const DiscDetails& details);
    void showDetailsSlice();
    void openFocusedItem(QTreeWidget* list, const QString& folder, const QString& extension,
                         const QString& failure);
    QWidget* window() const;

    Dialogs& m_desktop;
    QTreeWidget* m_playlistList = nullptr;
    QTreeWidget* m_clipList = nullptr;
    DiscDetailsReader* m_reader = nullptr;
    QFileDialog* m_reportDialog = nullptr;
    QTimer* m_sliceTimer = nullptr;

    QString m_sourcePath;
    QStringList m_playlistNames;
    QStringList m_clipNames;
    DiscDetails m_details;   // the details, once read
    int m_detailsRow = 0;    // the first row whose details are not shown yet
    bool m_filling = false;  // the lists are being refilled: no selection of the user's changes
};
