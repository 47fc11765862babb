/*
 * Turns search results into the roles that the hit list paints and that screen readers speak. A
 * row holds either a SearchResult or a UnifiedHit, and data() branches once on which it is, then
 * answers each role from that type. Row keys carry a prefix for their kind, which lets both kinds
 * share one model without clashing.
 */
#include "Library/SearchHitsModel.h"

#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Library/RecordWords.h"
#include "Models/SpeakerLabelText.h"
#include "UI/AccessibleIdentifiers.h"

#include <QStringList>

namespace vell {

namespace {

// Following the system gives the full locale name, such as "ru_RU"; a language chosen in the app
// gives just "ru" or "en".
std::string hitLanguageCode()
{
    const auto language = LanguageManager::shared().current();
    if (language == SupportedLanguage::followSystem)
        return LanguageManager::shared().locale().name().toStdString();
    return language.isRussian() ? "ru" : "en";
}

QString titleOrUntitled(const std::optional<std::string>& title)
{
    //: Search results: title of a recording that has none
    return title ? QString::fromStdString(*title) : LibraryTr::tr("Untitled");
}

} // namespace

// The key is built before the result is moved into hit, because members are initialised in the
// order of their declaration. If hit were declared first, the ids would be read from a moved-from
// object.
SearchHitRow::SearchHitRow(SearchResult result)
    : key("recording:" + result.recordingId + ":" + result.segmentId)
    , hit(std::move(result))
{
}

SearchHitRow::SearchHitRow(UnifiedHit unified)
    : key("unified:" + unified.chunkId)
    , hit(std::move(unified))
{
}

// Compares the fields that a row's drawn texts and symbol come from. Two rows of different kinds
// are never the same, and settling that first also keeps the std::get calls below from throwing.
bool SearchHitRowTraits::showsSame(const SearchHitRow& held, const SearchHitRow& next)
{
    if (held.hit.index() != next.hit.index())
        return false;
    if (const auto* a = std::get_if<SearchResult>(&held.hit)) {
        const auto& b = std::get<SearchResult>(next.hit);
        return a->recordingTitle == b.recordingTitle && a->speaker == b.speaker && a->content == b.content;
    }
    const auto& a = std::get<UnifiedHit>(held.hit);
    const auto& b = std::get<UnifiedHit>(next.hit);
    return a.title == b.title && a.kind == b.kind && a.snippet == b.snippet && a.sourceKind == b.sourceKind;
}

QVariant SearchHitsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.parent().isValid())
        return {};
    const SearchHitRow* row = rowAt(index.row());
    if (!row)
        return {};
    if (const auto* result = std::get_if<SearchResult>(&row->hit)) {
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(result->content);
        case kTitleRole:
            return titleOrUntitled(result->recordingTitle);
        case kSpeakerRole: {
            const auto speaker = SpeakerLabelText::displayLabel(result->speaker, hitLanguageCode());
            // A speaker without a display label gives an invalid variant and not an empty string;
            // the delegate and the spoken text both test isValid() to leave the speaker out.
            return speaker ? QVariant(QString::fromStdString(*speaker)) : QVariant();
        }
        case kFromRecordingRole:
            return true;
        case kUnifiedRole:
            return false;
        case kIdentifierRole:
            return QStringLiteral("search-result-row-") + QString::fromStdString(result->recordingId);
        case Qt::AccessibleDescriptionRole:
            return AccessibleIdentifiers::arePublished() ? data(index, kIdentifierRole) : QVariant();
        case Qt::AccessibleTextRole: {
            // The spoken text joins the parts a sighted user reads, as in "Weekly call, Anna, see
            // you on Monday"; without a speaker it is just the title and the content.
            QStringList spoken { data(index, kTitleRole).toString() };
            if (const QVariant speaker = data(index, kSpeakerRole); speaker.isValid())
                spoken << speaker.toString();
            spoken << QString::fromStdString(result->content);
            return spoken.join(QStringLiteral(", "));
        }
        default:
            return {};
        }
    }
    // The SearchResult branch returns in every case, so the row can only hold a UnifiedHit here.
    // It has no speaker, and kSpeakerRole falls to the default.
    const auto& hit = std::get<UnifiedHit>(row->hit);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(hit.snippet);
    case kTitleRole:
        return titleOrUntitled(hit.title);
    case kKindRole:
        return recordWord(hit.kind);
    case kFromRecordingRole:
        return hit.sourceKind == "recording";
    case kUnifiedRole:
        return true;
    case kIdentifierRole:
        return QStringLiteral("unified-result-") + QString::fromStdString(hit.chunkId);
    case Qt::AccessibleDescriptionRole:
        return AccessibleIdentifiers::arePublished() ? data(index, kIdentifierRole) : QVariant();
    case Qt::AccessibleTextRole:
        return QStringList { data(index, kTitleRole).toString(), data(index, kKindRole).toString(),
            QString::fromStdString(hit.snippet) }
            .join(QStringLiteral(", "));
    default:
        return {};
    }
}

Qt::ItemFlags SearchHitsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !rowAt(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Searches from the first row on and gives -1 when no row has the key. The key must be the full
// one with its prefix, such as "recording:r1:s4".
int SearchHitsModel::rowOf(const std::string& key) const
{
    const auto& held = rows();
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace vell
