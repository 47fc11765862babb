#include "MainWindow/SidebarSection.h"

#include "Foundation/Text/LanguageManager.h"
#include "MainWindow/MainWindowText.h"
#include "Models/Folder.h"

#include <array>
#include <utility>

namespace vell {

bool SidebarSection::showsInboxPage() const
{
    switch (kind) {
    case Kind::inbox:
    case Kind::allRecordings:
    case Kind::content:
    case Kind::vell:
    case Kind::folder:
        return true;
    default:
        return false;
    }
}

std::optional<InboxSourceKind> SidebarSection::inboxSourceKind() const
{
    switch (kind) {
    case Kind::allRecordings:
        return InboxSourceKind::recording;
    case Kind::content:
        return InboxSourceKind::item;
    case Kind::vell:
        return InboxSourceKind::chat;
    default:
        return std::nullopt;
    }
}

QString SidebarSection::caseName() const
{
    static constexpr std::array names { "inbox", "allRecordings", "folder", "trash", "content", "brain", "review",
        "search", "history", "dictionary", "vell", "settings" };
    return QString::fromLatin1(names.at(static_cast<std::size_t>(kind)));
}

bool showsListColumn(const OptionalSection& section)
{
    return !section || section->is(SidebarSection::Kind::trash);
}

QString sectionTitle(const OptionalSection& section, const std::vector<Folder>& folders, const LanguageManager&)
{
    using Kind = SidebarSection::Kind;
    if (!section)
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Workspace"));
    switch (section->kind) {
    case Kind::folder:
        for (const Folder& folder : folders) {
            if (QString::fromStdString(folder.id) == section->folderId)
                return QString::fromStdString(folder.name);
        }
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Folder"));
    case Kind::trash:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Trash"));
    case Kind::brain:
    case Kind::review:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Brain"));
    case Kind::search:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Search"));
    case Kind::history:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "History"));
    case Kind::dictionary:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Dictionary"));
    case Kind::settings:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Settings"));
    default:
        return mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "Inbox"));
    }
}

OptionalSection sectionForNavigationName(const QString& name)
{
    using Kind = SidebarSection::Kind;
    static const std::array<std::pair<const char*, Kind>, 11> names { {
        { "inbox", Kind::inbox },
        { "allRecordings", Kind::inbox },
        { "content", Kind::inbox },
        { "agents", Kind::inbox },
        { "vell", Kind::inbox },
        { "brain", Kind::brain },
        { "review", Kind::brain },
        { "history", Kind::history },
        { "dictionary", Kind::dictionary },
        { "search", Kind::search },
        { "trash", Kind::trash },
    } };
    for (const auto& [text, kind] : names) {
        if (name == QLatin1String(text))
            return SidebarSection::of(kind);
    }
    return std::nullopt;
}

} // namespace vell
