#include "SizeText.h"

#include <QLocale>

#include <array>

QString sizeText(qint64 bytes, SizeUnits units)
{
    const QLocale locale;
    const double base = units == SizeUnits::Decimal ? 1000.0 : 1024.0;
    const std::array<QString, 6> labels = units == SizeUnits::Decimal
        ? std::array<QString, 6>{"bytes", "kB", "MB", "GB", "TB", "PB"}
        : std::array<QString, 6>{"bytes", "KB", "MB", "GB", "TB", "PB"};
    if (bytes < qint64(base))
        return QStringLiteral("%1 %2").arg(locale.toString(bytes), bytes == 1 ? QStringLiteral("byte") : labels[0]);
    double value = double(bytes);
    std::size_t unit = 0;
    // Rounding to one decimal can reach the next unit: 999.96 kB is 1.0 MB.
    while (unit + 1 < labels.size() && value >= base * 0.99995) {
        value /= base;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 1), labels[unit]);
}

QString sizeText(qint64 bytes)
{
    return sizeText(bytes, platformSizeUnits());
}

QString exactBytesText(qint64 bytes)
{
    return QStringLiteral("%1 %2").arg(QLocale().toString(bytes), bytes == 1 ? QStringLiteral("byte")
                                                                             : QStringLiteral("bytes"));
}
