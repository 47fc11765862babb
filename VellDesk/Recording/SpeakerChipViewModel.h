#pragma once

#include "Models/Person.h"
#include "Models/RecordingDetail.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace vell {

class APIClient;

// What the speaker chip's popover shows and asks of the service: the user's
// people (loaded when the popover first opens), the search over them, the
// assignment of the segment's speaker and the changes of the people (rename,
// merge, delete), each followed by a fresh list. A failure is one sentence,
// shown in the popover's banner.
class SpeakerChipViewModel final : public QObject {
    Q_OBJECT
public:
    SpeakerChipViewModel(APIClient& client, QString recordingId, QObject* parent = nullptr);

    const std::vector<Person>& people() const { return m_people; }
    const QString& filter() const { return m_filter; }
    void setFilter(const QString& filter);
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool isWorking() const { return m_isWorking; }
    bool isLoading() const { return m_isLoading; }
    // The people the search shows, in the list's order.
    std::vector<Person> filteredPeople() const;
    bool canCreatePerson() const;

    QCoro::Task<void> loadPeople();
    // Assigns the speaker of `rawLabel` to a person, or to a new one of that
    // name. The service answers with the whole recording; none when the
    // request failed (the sentence is the load error) or the model went first.
    QCoro::Task<std::optional<RecordingDetail>> assign(
        QString rawLabel, std::optional<QString> personId, std::optional<QString> newDisplayName);
    // After an assignment has been handed on: the search is cleared, and the
    // people are forgotten when one was created (the next opening loads them).
    void finishAssignment(bool forgetPeople);
    QCoro::Task<void> renamePerson(QString personId, QString displayName);
    QCoro::Task<void> mergePerson(QString sourceId, QString intoId);
    QCoro::Task<void> deletePerson(QString personId);

Q_SIGNALS:
    // Any of the state changed.
    void stateChanged();

private:
    void beginChange();
    // A change of the user's people: on success the list is loaded again.
    template <class T> QCoro::Task<void> finishChange(QCoro::Task<T> request);
    // Ends a request that failed: the sentence goes to the banner.
    void failChange(const std::exception_ptr& error);

    APIClient& m_client;
    QString m_recordingId;
    std::vector<Person> m_people;
    QString m_filter;
    std::optional<QString> m_loadError;
    bool m_isWorking = false;
    bool m_isLoading = false;
};

} // namespace vell
