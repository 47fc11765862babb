#pragma once

#include "Models/Person.h"
#include "Models/RecordingDetail.h"
#include "Models/Segment.h"
#include "Recording/PeoplePopover.h"
#include "Recording/SpeakerChipViewModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <optional>
#include <vector>

class QLabel;

namespace vell {

class APIClient;
class LanguageManager;
class RecordingViewPresenter;

// The speaker at the head of one saved transcript segment. Clicking it opens
// the people popover, where the segment's speaker is assigned to one of the
// user's people or to a newly named one; the popover also renames, deletes
// and merges people (the requests are its model's, SpeakerChipViewModel).
// The service answers an assignment with the whole recording, which the chip
// reports as speakerAssigned and keeps no copy of.
class SpeakerChipView final : public QPushButton {
    Q_OBJECT
public:
    // What the chip works with; all outlive it.
    struct Environment {
        APIClient& client;
        LanguageManager& language;
        RecordingViewPresenter& presenter;
    };

    SpeakerChipView(Segment segment, QString recordingId, Environment environment, QWidget* parent = nullptr);
    ~SpeakerChipView() override;

    // The label an assignment names: the raw label when present, else the
    // transcription label; none when that is absent or empty.
    std::optional<QString> assignableRawLabel() const;
    QString speakerLabel() const;
    QString chipHelpText() const;
    // The whole percentage of a match confidence (truncated), when it is a
    // finite number within the integer range.
    static std::optional<int> matchPercent(double confidence);

    // The popover's state; the people and the requests are the model's.
    bool isPopoverPresented() const { return m_isPopoverPresented; }
    SpeakerChipViewModel& model() const { return *m_model; }
    const std::vector<Person>& people() const { return m_model->people(); }
    const QString& filter() const { return m_model->filter(); }
    void setFilter(const QString& filter) { m_model->setFilter(filter); }
    const std::optional<QString>& loadError() const { return m_model->loadError(); }
    bool isWorking() const { return m_model->isWorking(); }
    const QString& renameDraft() const { return m_renameDraft; }
    // The people the search shows, in the list's order.
    std::vector<Person> filteredPeople() const { return m_model->filteredPeople(); }
    bool canCreatePerson() const { return m_model->canCreatePerson(); }
    PeoplePopover* popover() const { return m_popover; }

    // Opens or closes the popover (what a click does).
    void togglePopover();
    // The actions of the popover's rows and their context menus.
    void assignPerson(const Person& person);
    void createAndAssignPerson();
    void renamePerson(const Person& person);
    void deletePerson(const Person& person);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Any of the popover's state changed.
    void stateChanged();
    // The service assigned the speaker and answered with the whole recording.
    // Sent last, once the popover is closed: a receiver may delete the chip.
    void speakerAssigned(const RecordingDetail& detail);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> assign(Person person);
    QCoro::Task<void> createAndAssign();
    QCoro::Task<void> sendAssignment(
        std::optional<QString> personId, std::optional<QString> newDisplayName, bool forgetPeople);
    QCoro::Task<void> rename(Person person);
    QCoro::Task<void> commitRename(Person person);
    QCoro::Task<void> merge(Person source, Person into);
    QCoro::Task<void> confirmDelete(Person person);
    void finishAssignment(const RecordingDetail& detail, bool forgetPeople);
    void setPopoverPresented(bool presented);
    void onPopoverHidden();
    // A dialog closes the popover's window while it is up; the popover is
    // shown again when the dialog is answered and it is still meant to be open.
    void beginDialog();
    // The user's answer, once the dialog is gone; none when the chip went first.
    template <class T> QCoro::Task<std::optional<T>> answerOf(QCoro::Task<T> question);
    void endDialog();
    void refreshLook();
    void loadIfNeeded();

    Segment m_segment;
    QString m_recordingId;
    Environment m_env;
    QLabel* m_label = nullptr;
    QLabel* m_mark = nullptr;
    QPointer<PeoplePopover> m_popover;
    SpeakerChipViewModel* m_model = nullptr;

    bool m_isPopoverPresented = false;
    QString m_renameDraft;
    int m_openDialogs = 0;
};

} // namespace vell
