// What Start will write, worked out away from the window: from what the
// window has read where that says it all, on a thread of its own otherwise,
// and only the newest request's answer shown.
#include "GuiTestSupport.h"

#include "DiscScan.h"
#include "RunEstimate.h"
#include "bdgen.h"
#include "rules/ClipBytes.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// A reader that stands for a slow disk: each call waits until the test lets
// it go on (call n on gate n; later calls on the last gate), then reads as
// the window's own does.
struct HeldReader {
    QSemaphore started;
    QSemaphore gates[3];
    QSemaphore& go = gates[0];
    std::atomic<int> calls{0};
    std::atomic<int> onWindowThread{0};

    RunEstimator::Reader reader()
    {
        return [this](const EngineChoice& choice, const DiscListing& listing,
                      const std::shared_ptr<const sv::DiscModel>& model) {
            const int call = calls++;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++onWindowThread;
            started.release();
            gates[std::min(call, 2)].tryAcquire(1, 60'000);  // never for ever, should a test fail before it lets go
            return estimateRun(choice, listing, model.get());
        };
    }
};

EngineChoice ChoiceOf(const QString& root, const std::string& playlists, const std::string& clips = {})
{
    EngineChoice choice;
    choice.run.source = toEnginePath(root);
    choice.run.target = toEnginePath(root + "/out");
    choice.run.playlists = playlists;
    choice.run.clips = clips;
    return choice;
}

// Until every thread of `estimator` has handed over its answer, and the
// answers are delivered.
void WaitForThreads(const RunEstimator& estimator)
{
    QTRY_COMPARE_WITH_TIMEOUT(estimator.threadsRunning(), 0, 30'000);
    QCoreApplication::sendPostedEvents();
}

}  // namespace

class tst_RunEstimate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void threeDimensionalDisc();
    void linkedClipIsReadFromTheSource();
    void slowReadHoldsNothingUp();
    void newerRequestSupersedesOlder();
    void sameRequestReadsOnce();
    void estimatorGoneBeforeItsThread();

private:
    // Playlist 00001 plays clip 00001 with the dependent view 00002 (3D),
    // 00002 plays clip 00003; STREAM/SSIF holds 00001.ssif.
    QString MakeStereoDisc();

    std::unique_ptr<QTemporaryDir> Temp;
};

void tst_RunEstimate::init()
{
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
}

QString tst_RunEstimate::MakeStereoDisc()
{
    bdgen::Disc disc;
    disc.backup = false;
    disc.stereoscopic = true;
    disc.clips = {{"00001", 30'000'000}, {"00002", 25'000'000}, {"00003", 6144}};
    disc.ssif = {{"00001", 50'000'000}};
    bdgen::Playlist film{"00001", {{"00001", {}}}, {}};
    film.dependentView = {"00002"};
    disc.playlists = {film, {"00002", {{"00003", {}}}, {}}};
    const QString root = Temp->filePath("disc3d");
    std::string error;
    if (!bdgen::Write(root.toStdString(), disc, &error)) {
        qWarning("%s", error.c_str());
        return {};
    }
    return Native(root);
}

// Both views and the SSIF file of the base view, whichever way the estimate
// is worked out.
void tst_RunEstimate::threeDimensionalDisc()
{
    const QString root = MakeStereoDisc();
    QVERIFY(!root.isEmpty());
    const DiscListing listing = DiscScan::list(root);
    const DiscDetails details = DiscScan::readDetails(root, listing);
    QVERIFY(details.model);
    const qint64 head = qint64(sv::HeadSize);
    struct Case {
        std::string playlists, clips;
        bool prepare;
        QStringList expected;
        qint64 bytes;
    };
    const QList<Case> cases{
        {"00001", "", false, {"00001.m2ts", "00002.m2ts"}, 3 * head},  // and 00001.ssif
        {"00002", "", false, {"00003.m2ts"}, 6144},
        {"", "00001", true, {"00001.m2ts"}, qint64(sv::PreparedBytes(30'000'000) + sv::PreparedBytes(50'000'000))},
    };
    for (const Case& c : cases) {
        EngineChoice choice = ChoiceOf(root, c.playlists, c.clips);
        choice.run.prepareRestore = c.prepare;
        const RunEstimate files = estimateRun(choice, listing, details.model.get());
        const std::optional<RunEstimate> listed = estimateFromListing(choice, listing, details.model.get());
        QVERIFY(listed);
        for (const RunEstimate& estimate : {files, *listed}) {
            QVERIFY(estimate.known);
            QCOMPARE(estimate.clips, c.expected);
            QCOMPARE(estimate.bytes, c.bytes);
        }
    }
}

// A clip that is a link is sized as a run opens it, so the listing does
// not answer for it.
void tst_RunEstimate::linkedClipIsReadFromTheSource()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need rights a test does not have on Windows");
#else
    const QString root = Temp->filePath("disc");
    QVERIFY(MakeDisc(root, {}, {"00001.m2ts"}));
    QVERIFY(WriteSparseFile(Temp->filePath("elsewhere.m2ts"), 40'000'000));
    QVERIFY(QFile::link(Temp->filePath("elsewhere.m2ts"), root + "/BDMV/STREAM/00002.m2ts"));
    const DiscListing listing = DiscScan::list(root);
    QVERIFY(!estimateFromListing(ChoiceOf(root, "", "00002"), listing));
    const std::optional<RunEstimate> plain = estimateFromListing(ChoiceOf(root, "", "00001"), listing);
    QVERIFY(plain);
    QCOMPARE(plain->bytes, 6144);
#endif
}

// A read held up by the disk leaves the window free: the request returns at
// once with the estimate pending, the reader runs on another thread, and
// its answer comes as a signal.
void tst_RunEstimate::slowReadHoldsNothingUp()
{
    const QString root = MakeStereoDisc();
    QVERIFY(!root.isEmpty());
    const DiscListing listing = DiscScan::list(root);
    HeldReader held;
    RunEstimator estimator;
    estimator.setReader(held.reader());
    QSignalSpy estimated(&estimator, &RunEstimator::estimated);

    estimator.request(ChoiceOf(root, "00001"), listing, nullptr);  // the model is not read yet
    QVERIFY(held.started.tryAcquire(1, 30'000));
    QVERIFY(estimator.isPending());
    QVERIFY(!estimator.current().known);
    QCOMPARE(held.onWindowThread.load(), 0);
    QCOMPARE(estimated.count(), 0);

    held.go.release();
    QVERIFY(estimated.wait(30'000));
    QVERIFY(!estimator.isPending());
    QVERIFY(estimator.current().known);
    QCOMPARE(estimator.current().clips, QStringList({"00001.m2ts", "00002.m2ts"}));
    QCOMPARE(estimator.current().bytes, 3 * qint64(sv::HeadSize));
}

// Of two requests only the newer one's answer counts: neither an answer
// given at once nor one from a thread is overwritten by an older read
// that ends later.
void tst_RunEstimate::newerRequestSupersedesOlder()
{
    const QString root = MakeStereoDisc();
    QVERIFY(!root.isEmpty());
    const DiscListing listing = DiscScan::list(root);
    const DiscDetails details = DiscScan::readDetails(root, listing);
    QVERIFY(details.model);

    for (const bool newerAtOnce : {true, false}) {
        HeldReader held;
        RunEstimator estimator;
        estimator.setReader(held.reader());
        QSignalSpy estimated(&estimator, &RunEstimator::estimated);
        estimator.request(ChoiceOf(root, "00001"), listing, nullptr);
        QVERIFY(held.started.tryAcquire(1, 30'000));
        if (newerAtOnce) {
            // The model is read now: it answers for playlist 00002 at once.
            estimator.request(ChoiceOf(root, "00002"), listing, details.model);
            QVERIFY(!estimator.isPending());
        } else {
            estimator.request(ChoiceOf(root, "00002"), listing, nullptr);
            QVERIFY(held.started.tryAcquire(1, 30'000));
            QVERIFY(estimator.isPending());
            held.gates[1].release();  // the newer read ends first
            QVERIFY(estimated.wait(30'000));
        }
        QCOMPARE(estimator.current().clips, QStringList{"00003.m2ts"});
        const int answers = int(estimated.count());
        held.go.release();  // now the older one ends
        WaitForThreads(estimator);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(estimated.count(), answers);
        QVERIFY(!estimator.isPending());
        QCOMPARE(estimator.current().clips, QStringList{"00003.m2ts"});
        QCOMPARE(estimator.current().bytes, 6144);
    }
}

// Asking again for what was asked last, or for it into another target,
// reads nothing again; anything else does.
void tst_RunEstimate::sameRequestReadsOnce()
{
    const QString root = MakeStereoDisc();
    QVERIFY(!root.isEmpty());
    const DiscListing listing = DiscScan::list(root);
    HeldReader held;
    held.go.release();
    held.gates[1].release();
    RunEstimator estimator;
    estimator.setReader(held.reader());
    QSignalSpy estimated(&estimator, &RunEstimator::estimated);
    estimator.request(ChoiceOf(root, "00001"), listing, nullptr);
    QVERIFY(estimated.wait(30'000));
    estimator.request(ChoiceOf(root, "00001"), listing, nullptr);
    QVERIFY(!estimator.isPending());
    QCOMPARE(held.calls.load(), 1);
    // Nor does another target, typed a key at a time: it changes nothing written.
    EngineChoice elsewhere = ChoiceOf(root, "00001");
    for (const QString& target : {QStringLiteral("/m"), QStringLiteral("/mn"), QStringLiteral("/mnt")}) {
        elsewhere.run.target = toEnginePath(target);
        estimator.request(elsewhere, listing, nullptr);
        QVERIFY(!estimator.isPending());
    }
    QCOMPARE(held.calls.load(), 1);
    EngineChoice prepare = ChoiceOf(root, "00001");
    prepare.run.prepareRestore = true;
    estimator.request(prepare, listing, nullptr);
    QVERIFY(estimator.isPending());
    QVERIFY(estimated.wait(30'000));
    QCOMPARE(held.calls.load(), 2);
    QCOMPARE(estimator.current().bytes,
             qint64(sv::PreparedBytes(30'000'000) + sv::PreparedBytes(25'000'000) + sv::PreparedBytes(50'000'000)));
}

// A window closed while a read is held up neither waits for it nor hears
// from it: the thread ends on its own once the disk answers.
void tst_RunEstimate::estimatorGoneBeforeItsThread()
{
    const QString root = MakeStereoDisc();
    QVERIFY(!root.isEmpty());
    HeldReader held;
    QSemaphore ended;
    auto estimator = std::make_unique<RunEstimator>();
    const RunEstimator::Reader reader = held.reader();
    estimator->setReader([&](const EngineChoice& choice, const DiscListing& listing,
                             const std::shared_ptr<const sv::DiscModel>& model) {
        const RunEstimate estimate = reader(choice, listing, model);
        ended.release();
        return estimate;
    });
    estimator->request(ChoiceOf(root, "00001"), DiscScan::list(root), nullptr);
    QVERIFY(held.started.tryAcquire(1, 30'000));
    estimator.reset();
    held.go.release();
    QVERIFY(ended.tryAcquire(1, 30'000));
    QCoreApplication::sendPostedEvents();
}

QTEST_MAIN(tst_RunEstimate)
#include "tst_runestimate.moc"
