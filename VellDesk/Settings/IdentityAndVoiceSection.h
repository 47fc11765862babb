#pragma once

#include "Settings/ServiceSectionForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vell {

class IdentityAndVoiceModel;
struct SettingsContext;

// The identity and voice section: the names the service knows the user's
// voice by and the switch that shares that voice in the directory. It holds
// its own state while it is on screen and loads it when it is made.
class IdentityAndVoiceSection final : public ServiceSectionFrame {
    Q_OBJECT
public:
    IdentityAndVoiceSection(const SettingsContext& context, QWidget* parent = nullptr);

    IdentityAndVoiceModel& model() const { return *m_model; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    IdentityAndVoiceModel* m_model;
    QWidget* m_spinner;
    QWidget* m_content;
    QLabel* m_firstTitle;
    QLineEdit* m_first;
    QLabel* m_lastTitle;
    QLineEdit* m_last;
    QWidget* m_savingRow;
    QLabel* m_saving;
    QCheckBox* m_toggle;
    QLabel* m_caption;
    QLabel* m_error;
};

} // namespace vell
