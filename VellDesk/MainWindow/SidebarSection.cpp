#include "MainWindow/SidebarSection.h"

#include "Foundation/Text/LanguageManager.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "Models/Folder.h"

#include <QStringList>

namespace vell {

const std::vector<SectionInfo>& sectionTable()
{
    using Kind = SidebarSection::Kind;
    using G = SidebarGroup;
    using P = SectionPageKind;
    using S = InboxSourceKind;
    constexpr std::nullopt_t none = std::nullopt;
    static const std::vector<SectionInfo> table {
        //: Sidebar: section of everything recorded or added
        { Kind::inbox, "inbox", QT_TRANSLATE_NOOP("MainWindow", "Inbox"), G::workspace, "tray.full", P::inbox, none,
            "inbox allRecordings content agents vell" },
        //: Sidebar: section of the knowledge base
        { Kind::brain, "brain", QT_TRANSLATE_NOOP("MainWindow", "Brain"), G::workspace, "brain", P::brain, none,
            "brain review" },
        //: Sidebar: section of the deleted recordings
        { Kind::trash, "trash", QT_TRANSLATE_NOOP("MainWindow", "Trash"), G::workspace, "trash", none, none, "trash" },
        //: Sidebar: a folder of recordings, before it has a name
        { Kind::folder, "folder", QT_TRANSLATE_NOOP("MainWindow", "Folder"), G::folders, "folder", P::inbox, none, "" },
        //: Sidebar: section of the dictation history
        { Kind::history, "history", QT_TRANSLATE_NOOP("MainWindow", "History"), G::dictation, "clock", P::history, none,
            "history" },
        //: Sidebar: section of the dictation dictionary
        { Kind::dictionary, "dictionary", QT_TRANSLATE_NOOP("MainWindow", "Dictionary"), G::dictation, "book",
            P::dictionary, none, "dictionary" },
        //: Sidebar: section of the search page
        { Kind::search, "search", QT_TRANSLATE_NOOP("MainWindow", "Search"), G::tools, "magnifyingglass", P::search,
            none, "search" },
        //: Sidebar: section of the settings
        { Kind::settings, "settings", QT_TRANSLATE_NOOP("MainWindow", "Settings"), G::tools, "gear", P::settings, none,
            "" },
        //: Main window: title of the inbox filtered to recordings
        { Kind::allRecordings, "allRecordings", QT_TRANSLATE_NOOP("MainWindow", "Inbox"), G::none, "", P::inbox,
            S::recording, "" },
        //: Main window: title of the inbox filtered to materials
        { Kind::content, "content", QT_TRANSLATE_NOOP("MainWindow", "Inbox"), G::none, "", P::inbox, S::item, "" },
        //: Main window: title of the inbox filtered to Vell conversations
        { Kind::vell, "vell", QT_TRANSLATE_NOOP("MainWindow", "Inbox"), G::none, "", P::inbox, S::chat, "" },
        //: Main window: title of the brain's review page
        { Kind::review, "review", QT_TRANSLATE_NOOP("MainWindow", "Brain"), G::none, "", P::review, none, "" },
    };
    return table;
}

const SectionInfo& sectionInfo(SidebarSection::Kind kind)
{
    for (const SectionInfo& info : sectionTable()) {
        if (info.kind == kind)
            return info;
    }
    // Every kind has its entry (the table's test walks them all).
    return sectionTable().front();
}

QString sectionPageName(SectionPageKind page)
{
    for (const SectionInfo& info : sectionTable()) {
        if (info.page == page)
            return QString::fromLatin1(info.caseName);
    }
    return {};
}

std::optional<SectionPageKind> sectionPageNamed(const QString& name)
{
    for (const SectionInfo& info : sectionTable()) {
        if (info.page && name == QLatin1String(info.caseName) && sectionPageName(*info.page) == name)
            return info.page;
    }
    return std::nullopt;
}

bool SidebarSection::showsInboxPage() const
{
    return sectionInfo(kind).page == SectionPageKind::inbox;
}

std::optional<InboxSourceKind> SidebarSection::inboxSourceKind() const
{
    return sectionInfo(kind).inboxSourceKind;
}

QString SidebarSection::caseName() const
{
    return QString::fromLatin1(sectionInfo(kind).caseName);
}

bool showsListColumn(const OptionalSection& section)
{
    return !section || !sectionInfo(section->kind).page;
}

QString sectionTitle(const OptionalSection& section, const std::vector<Folder>& folders, const LanguageManager&)
{
    if (!section)
        //: Main window: title while no sidebar section is chosen
        return MainWindowTr::tr("Workspace");
    if (section->is(SidebarSection::Kind::folder)) {
        for (const Folder& folder : folders) {
            if (QString::fromStdString(folder.id) == section->folderId)
                return QString::fromStdString(folder.name);
        }
    }
    return mainWindowText(sectionInfo(section->kind).titleKey);
}

OptionalSection sectionForNavigationName(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const SectionInfo& info : sectionTable()) {
        if (QString::fromLatin1(info.navigationNames).split(u' ', Qt::SkipEmptyParts).contains(name))
            return SidebarSection::of(info.kind);
    }
    return std::nullopt;
}

} // namespace vell
