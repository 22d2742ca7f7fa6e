#include "SourceProblem.h"

#include "DiscScan.h"

// The engine's structure check says what is wrong; the window names the source.
QString sourceProblemText(const QString& path)
{
    const DiscListing listing = DiscScan::list(path);
    QString text = QStringLiteral("No Blu-ray struture found!\n");
    if (listing.checkCode == 2) {
        const QString what = listing.isImage ? QStringLiteral("The disc image \"%1\"").arg(path)
                                             : QStringLiteral("The folder \"%1\"").arg(path);
        return text + QStringLiteral("%1 holds no Blu-ray structure: %2.").arg(what, listing.problem);
    }
    return text + listing.problem + QLatin1Char('.');
}
