/*
 * Turns the citation ids on an entity page's entries into titles a reader knows, and an action's
 * owner, status and titles into one line. Where there is nothing to show the result is none.
 */
#include "Brain/BrainPageText.h"

#include "Library/RecordWords.h"

#include <QStringList>
#include <map>

namespace vell {

std::optional<QString> citationTitles(const std::vector<std::string>& ids, const EntityPage& page)
{
    std::map<std::string, std::string> titles;
    for (const auto& citation : page.citations)
        titles.emplace(citation.id, citation.title);
    QStringList found;
    // Titles follow the order of `ids`; an unknown id takes up none of the three places, a
    // repeated one shows its title again.
    for (const auto& id : ids) {
        const auto title = titles.find(id);
        if (title != titles.end() && found.size() < 3)
            found << QString::fromStdString(title->second);
    }
    if (found.isEmpty())
        return std::nullopt;
    return found.join(QStringLiteral(", "));
}

std::optional<QString> actionDetailLine(const EntityPageAction& action, const EntityPage& page)
{
    QStringList parts;
    if (action.owner)
        parts << QString::fromStdString(*action.owner);
    if (action.status)
        parts << recordWord(*action.status);
    if (const auto titles = citationTitles(action.citationIds, page))
        parts << *titles;
    const QString line = parts.join(QStringLiteral(" · "));
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

} // namespace vell
