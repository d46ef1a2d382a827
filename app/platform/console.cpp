#include "platform/console.h"

#include <QStringView>

#include <cstdio>
#include <initializer_list>

namespace darnovi {

namespace {

// The line made of `parts`, in UTF-8 with its '\n': at most kConsoleLineBytes bytes of its text, then the cut
// note when it was longer. Only the parts' first kConsoleLineBytes UTF-16 units are copied: every unit makes
// at least one byte, so they hold every byte kept.
QByteArray lineBytes(std::initializer_list<QStringView> parts) {
    qsizetype total = 0;
    QString head;
    for (const QStringView part : parts) {
        total += part.size();
        if (head.size() < kConsoleLineBytes) head += part.left(kConsoleLineBytes - head.size());
    }
    QStringView kept(head);
    if (kept.size() < total && kept.back().isHighSurrogate()) kept.chop(1);  // never half of a pair
    QByteArray bytes = kept.toUtf8();
    if (kept.size() == total && bytes.size() <= kConsoleLineBytes) return bytes.append('\n');
    qsizetype end = qMin(bytes.size(), kConsoleLineBytes);
    while (end > 0 && end < bytes.size() && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
        --end;  // the byte at the cut continues a character: the whole character goes
    bytes.truncate(end);
    bytes += QStringLiteral("… <cut: %1 characters in all>").arg(total).toUtf8();
    return bytes.append('\n');
}

// One write of the whole line: stdio keeps one call's bytes together against the other threads' calls, and
// the line is flushed before another thread's line goes in after it.
void writeLine(const QByteArray& bytes) {
    flockfile(stdout);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

}  // namespace

void consoleLine(const QString& line) {
    writeLine(lineBytes({line}));
}

void consoleException(const QString& error, const QString& trace) {
    writeLine(lineBytes({u"Exception occured: ", error, u" stackTrace: ", trace}));
}

}  // namespace darnovi
