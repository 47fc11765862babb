#include "Client/EventStreamFrame.h"

#include <QStringDecoder>
#include <cstring>

namespace vell::eventstream {

std::optional<FrameDelimiter> findDelimiter(QByteArrayView buffer, qsizetype from)
{
    const char* data = buffer.data();
    const qsizetype size = buffer.size();
    // Every delimiter has an LF at its first or second byte: jump from LF to
    // LF. The CR LF CR LF that would start one byte before an LF comes first.
    qsizetype at = std::max<qsizetype>(from, 0);
    while (at < size) {
        const void* found = std::memchr(data + at, '\n', size_t(size - at));
        if (!found)
            return std::nullopt;
        const qsizetype lf = static_cast<const char*>(found) - data;
        const qsizetype crStart = lf - 1;
        if (crStart >= from && crStart + 3 < size && data[crStart] == '\r' && data[lf + 1] == '\r'
            && data[lf + 2] == '\n')
            return FrameDelimiter { crStart, crStart + 4 };
        if (lf + 1 < size && data[lf + 1] == '\n')
            return FrameDelimiter { lf, lf + 2 };
        at = lf + 1;
    }
    return std::nullopt;
}

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QStringView valueAfter(QStringView line, qsizetype nameLength)
{
    QStringView value = line.sliced(nameLength);
    if (value.startsWith(QLatin1Char(' ')))
        value = value.sliced(1);
    return value;
}

} // namespace

std::optional<EventStreamFrame> parseFrameText(QStringView frame, const FailFrame& fail)
{
    std::optional<QString> event;
    std::optional<QString> data;
    bool sawField = false;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = frame.indexOf(QLatin1Char('\n'), start);
        QStringView line = frame.sliced(start, (lf < 0 ? frame.size() : lf) - start);
        if (lf >= 0 && line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(':'))) {
            // blank line or comment
        } else if (line.startsWith(QLatin1String("event:"))) {
            sawField = true;
            event = trimBlanks(valueAfter(line, 6)).toString();
        } else if (line.startsWith(QLatin1String("data:"))) {
            sawField = true;
            const QStringView value = valueAfter(line, 5);
            if (data) {
                *data += QLatin1Char('\n');
                *data += value;
            } else {
                data = value.toString();
            }
        } else if (line.startsWith(QLatin1String("id:")) || line.startsWith(QLatin1String("retry:"))) {
            sawField = true;
        } else {
            fail(QStringLiteral("Unrecognized line: ") + line.toString());
        }
        if (lf < 0)
            break;
        start = lf + 1;
    }
    if (!sawField)
        return std::nullopt;
    if (!event)
        fail(QStringLiteral("Frame missing event: field"));
    if (!data)
        fail(QStringLiteral("Frame for event '") + *event + QStringLiteral("' has no data: line"));
    return EventStreamFrame { *event, data->toStdString() };
}

std::optional<EventStreamFrame> parseFrameBytes(QByteArrayView frame, const FailFrame& fail)
{
    if (frame.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(frame);
    if (decoder.hasError())
        fail(QStringLiteral("Frame is not valid UTF-8 (%1 bytes)").arg(frame.size()));
    return parseFrameText(text, fail);
}

} // namespace vell::eventstream
