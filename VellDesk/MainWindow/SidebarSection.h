#pragma once

#include "Models/InboxRow.h"

#include <QString>
#include <optional>

namespace vell {

class LanguageManager;
struct Folder;

// A destination of the main window. Equal when the case is equal and, for a
// folder, the ids are.
struct SidebarSection {
    enum class Kind {
        inbox,
        allRecordings,
        folder,
        trash,
        content,
        brain,
        review,
        search,
        history,
        dictionary,
        vell,
        settings
    };
    Kind kind = Kind::inbox;
    QString folderId;

    static SidebarSection folder(QString id) { return { Kind::folder, std::move(id) }; }
    static SidebarSection of(Kind kind) { return { kind, {} }; }
    bool is(Kind other) const { return kind == other; }
    bool operator==(const SidebarSection& other) const
    {
        return kind == other.kind && (kind != Kind::folder || folderId == other.folderId);
    }

    // The Inbox, All Recordings, Content, the assistant's section and every
    // folder share the one inbox page.
    bool showsInboxPage() const;
    // The inbox page's filter for this section.
    std::optional<InboxSourceKind> inboxSourceKind() const;
    // The case name ("inbox", "folder", ...).
    QString caseName() const;
};

using OptionalSection = std::optional<SidebarSection>;

// Only the Trash and no section show the recording list column.
bool showsListColumn(const OptionalSection& section);
// The list's title: a folder's name, else the section's own title.
QString sectionTitle(
    const OptionalSection& section, const std::vector<Folder>& folders, const LanguageManager& language);
// The section a "navigateTo" name asks for; none for names it ignores.
OptionalSection sectionForNavigationName(const QString& name);

} // namespace vell
