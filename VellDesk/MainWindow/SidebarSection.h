#pragma once

#include "Models/InboxRow.h"

#include <QString>
#include <optional>
#include <vector>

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

// The pages a section of the main window shows beside the recordings.
enum class SectionPageKind { inbox, brain, review, search, history, dictionary, settings };

// The sidebar's groups of rows, in their order; a section of none has no row
// (only navigation reaches it).
enum class SidebarGroup { none, workspace, folders, dictation, tools };

// One section of the main window: its sidebar row, its title, the page it
// shows and how navigation reaches it. A new section is one entry of
// `sectionTable()`; its page's builder is plugged in by the composition root.
struct SectionInfo {
    SidebarSection::Kind kind;
    // The case name ("inbox", "folder", ...); the sidebar row is "sidebar-<name>".
    const char* caseName;
    // Its title, a key of the main window's texts (a folder shows its name).
    const char* titleKey;
    SidebarGroup group;
    // The symbol of its sidebar row.
    const char* icon;
    // The page beside the recordings; none: the recording list column.
    std::optional<SectionPageKind> page;
    // The inbox page's filter.
    std::optional<InboxSourceKind> inboxSourceKind;
    // The "navigateTo" names that lead here, separated by spaces.
    const char* navigationNames;
};

// Every section, the sidebar's rows in their order.
const std::vector<SectionInfo>& sectionTable();
const SectionInfo& sectionInfo(SidebarSection::Kind kind);
// A page's name ("inbox", "brain", ...): the case name of its first section.
QString sectionPageName(SectionPageKind page);
std::optional<SectionPageKind> sectionPageNamed(const QString& name);

// Only the Trash and no section show the recording list column.
bool showsListColumn(const OptionalSection& section);
// The list's title: a folder's name, else the section's own title.
QString sectionTitle(
    const OptionalSection& section, const std::vector<Folder>& folders, const LanguageManager& language);
// The section a "navigateTo" name asks for; none for names it ignores.
OptionalSection sectionForNavigationName(const QString& name);

} // namespace vell
