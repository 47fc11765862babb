/*
 * Looks up snapshot elements by list position, renders them as text lines with shortened titles,
 * and instantiates the snapshot codecs.
 */
#include "Models/DesktopUISnapshot.h"

#include "Foundation/Json/JsonCodec.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace vell {

namespace {

// The title cut to at most maxLength grapheme clusters, with "…" appended
// when anything was cut.
QString shortenedTitle(const QString& title, int maxLength)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    qsizetype cut = 0;
    // toNextBoundary() returns -1 past the end, so a title with fewer clusters than the limit
    // comes back whole. For "Save", a limit of 2 gives "Sa…", while a limit of 4 puts cut at the
    // end and leaves the title unchanged.
    for (int kept = 0; kept < maxLength; ++kept) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return title;
        cut = next;
    }
    if (cut >= title.size())
        return title;
    return title.left(cut) + QChar(0x2026);
}

} // namespace

std::optional<DesktopUIElement> DesktopUISnapshot::element(std::int64_t position) const
{
    // The sign is tested before the conversion to size_t below, where a negative position would
    // become huge.
    if (position < 0 || position >= static_cast<std::int64_t>(elements.size()))
        return std::nullopt;
    return elements[static_cast<std::size_t>(position)];
}

std::string DesktopUISnapshot::summaryText(int maxTitleLength, bool actionableOnly) const
{
    // With a limit of 0, a non-empty title shows as "…" alone.
    const int limit = std::max(maxTitleLength, 0);
    std::string text;
    for (const auto& item : elements) {
        if (actionableOnly && !item.actionable)
            continue;
        const QString title = shortenedTitle(QString::fromStdString(item.title).trimmed(), limit);
        // Prints the element's own index, so skipping lines does not renumber the rest.
        std::string line = std::to_string(item.index) + ": " + item.role;
        if (!title.isEmpty())
            line += " \"" + title.toStdString() + '"';
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

} // namespace vell

template struct vell::json::Codec<vell::DesktopUIElement>;
template struct vell::json::Codec<vell::DesktopUISnapshot>;
