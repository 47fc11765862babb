/*
 * Holds the people, the search text, the error and the busy flags behind the popover, and sends
 * the requests that change them. Each request catches its exception, checks that the model still
 * exists, and only then updates the state and emits stateChanged. Rename, merge and delete share
 * one path: beginChange, the request, then finishChange, which loads the list again. An assignment
 * ends in two steps, with the chip calling finishAssignment after assign has returned.
 */
#include "Recording/SpeakerChipViewModel.h"

#include "Client/RecordingsClient.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Recording/RecordingViewText.h"

#include <QLocale>
#include <QPointer>

namespace vell {

SpeakerChipViewModel::SpeakerChipViewModel(APIClient& client, QString recordingId, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_recordingId(std::move(recordingId))
{
}

void SpeakerChipViewModel::setFilter(const QString& filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Q_EMIT stateChanged();
}

// Matches any part of a name, lowered by the system locale's rules: "an" finds both "Ann" and
// "Joanna". A search of blanks only shows everyone.
std::vector<Person> SpeakerChipViewModel::filteredPeople() const
{
    const QString needle = recordingview::trimmedBlanks(m_filter);
    if (needle.isEmpty())
        return m_people;
    const QLocale locale = QLocale::system();
    const QString lowered = locale.toLower(needle);
    std::vector<Person> shown;
    for (const Person& person : m_people) {
        if (locale.toLower(QString::fromStdString(person.displayName)).contains(lowered))
            shown.push_back(person);
    }
    return shown;
}

// Compares whole names, unlike the search: with "Ann" in the list, "an" may still be created, but
// " ann " may not.
bool SpeakerChipViewModel::canCreatePerson() const
{
    const QString name = recordingview::trimmedBlanks(m_filter);
    if (name.isEmpty())
        return false;
    for (const Person& person : m_people) {
        if (recordingview::sameIgnoringCase(QString::fromStdString(person.displayName), name))
            return false;
    }
    return true;
}

QCoro::Task<void> SpeakerChipViewModel::loadPeople()
{
    QPointer<SpeakerChipViewModel> self(this);
    m_isLoading = true;
    std::vector<Person> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_client.recordings().listPeople();
    } catch (...) {
        // Kept for later, so that success and failure alike pass the check for a deleted model
        // before a member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isLoading = false;
    // A failed load leaves the people from the last good one in place; a good load clears the
    // error.
    if (failure) {
        m_loadError = UserFacingErrorFormatter::message(failure, UserFacingErrorContext::library);
    } else {
        m_people = std::move(loaded);
        m_loadError.reset();
    }
    Q_EMIT stateChanged();
}

QCoro::Task<std::optional<RecordingDetail>> SpeakerChipViewModel::assign(
    QString rawLabel, std::optional<QString> personId, std::optional<QString> newDisplayName)
{
    QPointer<SpeakerChipViewModel> self(this);
    m_isWorking = true;
    Q_EMIT stateChanged();
    // This copy belongs to the coroutine, so the request's argument does not depend on the model
    // staying alive.
    const QString recordingId = m_recordingId;
    RecordingDetail detail;
    std::exception_ptr failure;
    try {
        detail = co_await m_client.recordings().assignSpeaker(recordingId, rawLabel, personId, newDisplayName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        failChange(failure);
        co_return std::nullopt;
    }
    // The chip closes its popover before the search clears.
    m_isWorking = false;
    co_return detail;
}

void SpeakerChipViewModel::finishAssignment(bool forgetPeople)
{
    m_isWorking = false;
    m_filter.clear();
    // The empty list makes the chip load the people again at its next opening.
    if (forgetPeople)
        m_people.clear();
    Q_EMIT stateChanged();
}

void SpeakerChipViewModel::failChange(const std::exception_ptr& error)
{
    m_isWorking = false;
    m_loadError = UserFacingErrorFormatter::message(error, UserFacingErrorContext::library);
    Q_EMIT stateChanged();
}

void SpeakerChipViewModel::beginChange()
{
    // Set before the request is made, so the popover hears of the work before any waiting starts.
    m_isWorking = true;
    Q_EMIT stateChanged();
}

template <class T> QCoro::Task<void> SpeakerChipViewModel::finishChange(QCoro::Task<T> request)
{
    QPointer<SpeakerChipViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failChange(failure);
        co_return;
    }
    // The model stays marked as working during the reload, so the chip starts no assignment from
    // the outdated list. loadPeople keeps its own failure as the error, so the mark is cleared
    // below even then.
    co_await loadPeople();
    // The model may have been deleted during this second wait too.
    if (!self)
        co_return;
    m_isWorking = false;
    Q_EMIT stateChanged();
}

QCoro::Task<void> SpeakerChipViewModel::renamePerson(QString personId, QString displayName)
{
    beginChange();
    const std::optional<QString> name = displayName;
    const std::optional<QString> noColor;
    auto request = m_client.recordings().updatePerson(personId, name, noColor);
    co_await finishChange(std::move(request));
}

QCoro::Task<void> SpeakerChipViewModel::mergePerson(QString sourceId, QString intoId)
{
    beginChange();
    auto request = m_client.recordings().mergePerson(sourceId, intoId);
    co_await finishChange(std::move(request));
}

QCoro::Task<void> SpeakerChipViewModel::deletePerson(QString personId)
{
    beginChange();
    auto request = m_client.recordings().deletePerson(personId);
    co_await finishChange(std::move(request));
}

} // namespace vell

#include "moc_SpeakerChipViewModel.cpp"
