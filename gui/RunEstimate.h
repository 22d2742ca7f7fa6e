// What a run will write before it starts: the clips the engine will take and
// the bytes it will write for them, by the engine's own rules. Worked out
// from what the window has read already where that says it all, else on a
// thread of its own, so that a slow disk never holds up the window.
#pragma once

#include "CommandLine.h"
#include "DiscScan.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct RunEstimate {
    bool known = false;   // false when a chosen playlist cannot be read, or restore.disc gives no size
    QStringList clips;    // the clip files, in the engine's order
    qint64 bytes = 0;     // what the run writes for the clips
};

// What the engine's rules give for `choice` on the source of `listing`: its
// clip choice (through `model`, the disc model the window has read, when
// there is one) and the bytes written for it, or for a restore
// restore.disc's total. Reads what it needs from the source's files, through
// a tree of its own: any thread may call it.
RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing, const sv::DiscModel* model = nullptr);

// The same without touching the source: from the listing's stream and SSIF
// folders (their sizes) and the disc model's playlists. None when that is
// not enough: a chosen playlist the model did not read, or a clip the
// listing cannot size as a run does (a link).
std::optional<RunEstimate> estimateFromListing(const EngineChoice& choice, const DiscListing& listing,
                                               const sv::DiscModel* model = nullptr);

// Works out the estimate for the window's choice. A request that the
// listing and model answer is answered at once; any other goes to a thread
// of its own, and a newer request supersedes it: its answer is dropped.
// Such a thread is not waited for (a disk may hold it up for long); it keeps
// what it reads alive itself and hands its answer only to an estimator still
// there.
class RunEstimator : public QObject {
    Q_OBJECT
public:
    // How an estimate is worked out away from the window: estimateRun unless
    // a test puts in its own.
    using Reader = std::function<RunEstimate(const EngineChoice& choice, const DiscListing& listing,
                                             const std::shared_ptr<const sv::DiscModel>& model)>;

    explicit RunEstimator(QObject* parent = nullptr);
    ~RunEstimator() override;
    void setReader(Reader reader) { m_reader = std::move(reader); }

    // The estimate for `choice` on `listing` (and `model`, when read). The
    // same request as the last one changes nothing.
    void request(const EngineChoice& choice, const DiscListing& listing,
                 const std::shared_ptr<const sv::DiscModel>& model);
    // The answer to the last request is still being worked out.
    bool isPending() const { return m_pending; }
    // The answer to the last request; not known while it is pending.
    const RunEstimate& current() const { return m_current; }
    // Threads still working out an estimate, superseded ones too; each has
    // handed over its answer when it no longer counts.
    int threadsRunning() const;

signals:
    // The answer to the last request, worked out away from the window, came.
    void estimated();

private:
    struct Mailbox;
    void take(quint64 request, const RunEstimate& estimate);

    Reader m_reader;
    std::shared_ptr<Mailbox> m_mailbox;
    quint64 m_request = 0;  // the last request's number
    QStringList m_lastKey;  // what the last request asked
    bool m_pending = false;
    RunEstimate m_current;
};
