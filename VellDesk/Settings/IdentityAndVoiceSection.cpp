/*
 * Builds the identity and voice form and mirrors its model into the widgets. Input goes one way,
 * from the widget signals to the model's setters and coroutines; output comes back through the
 * model's changed signal, which reruns refresh over the whole form. The constructor creates the
 * widgets first, then connects the signals, draws once and starts the load, and refresh relies on
 * the widgets being there. Texts are set in refresh rather than at construction, so a language
 * change needs only another refresh.
 */
#include "Settings/IdentityAndVoiceSection.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Foundation/Text/LanguageManager.h"
#include "Settings/IdentityAndVoiceModel.h"
#include "Settings/SettingsForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vell {

namespace {

struct IdentityAndVoiceSectionTr {
    Q_DECLARE_TR_FUNCTIONS(IdentityAndVoiceSection)
};

} // namespace

using namespace servicesectionform;

// The model is a child object of the section and is deleted with it. Its coroutines run detached
// and may still be waiting then, which is why they check their lifetime token.
IdentityAndVoiceSection::IdentityAndVoiceSection(const SettingsContext& context, QWidget* parent)
    : ServiceSectionFrame(QStringLiteral("settings-identity-header"), parent)
    , m_model(new IdentityAndVoiceModel(context, this))
{
    QVBoxLayout* layout = body();
    m_spinner = spinner(this, QStringLiteral("settings-identity-spinner"));
    layout->addWidget(m_spinner);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("settings-identity-content"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(design::space::s);
    // title and field are references to the member pointers, so each call both builds a row and
    // fills in the two members that refresh uses later. The title has no text until then.
    const auto nameRow = [this, content](QLabel*& title, QLineEdit*& field, const QString& objectName) {
        auto* row = new QHBoxLayout;
        title = text(m_content, design::TextStyle::body);
        field = new QLineEdit(m_content);
        field->setObjectName(objectName);
        settingsform::placeOnGrid(row, title, field);
        content->addLayout(row);
    };
    nameRow(m_firstTitle, m_first, QStringLiteral("settings-identity-first-name"));
    nameRow(m_lastTitle, m_last, QStringLiteral("settings-identity-last-name"));

    m_saving = caption(m_content);
    m_savingRow = spinnerRow(m_content, QStringLiteral("settings-identity-saving"), m_saving, 4);
    content->addWidget(m_savingRow);
    content->addWidget(new VellDivider(m_content));

    m_toggle = new QCheckBox(m_content);
    m_toggle->setObjectName(QStringLiteral("settings-voice-sharing-toggle"));
    content->addWidget(m_toggle);
    m_caption = caption(m_content, QStringLiteral("settings-voice-sharing-caption"));
    content->addWidget(m_caption);
    m_error = settingsform::errorLine(QStringLiteral("settings-identity-error"), m_content);
    content->addWidget(m_error);
    layout->addWidget(m_content);

    // textEdited is emitted for the user's typing but not for setText, so refresh can write to the
    // fields without calling the setters back.
    connect(m_first, &QLineEdit::textEdited, m_model, &IdentityAndVoiceModel::setFirstName);
    connect(m_last, &QLineEdit::textEdited, m_model, &IdentityAndVoiceModel::setLastName);
    // Return in either field saves both names, since saveNames sends the pair.
    for (QLineEdit* field : { m_first, m_last })
        connect(field, &QLineEdit::returnPressed, this, [this] { startDetached(m_model->saveNames()); });
    // The switch follows the service's answer, not the click.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        // Qt has already flipped the box when clicked arrives, so it is set back to the model's
        // state while `on` keeps what the user wanted. Clicking an unshared switch passes true,
        // but the box shows off until a reply says enabled. setChecked does not emit clicked, so
        // this does not call itself.
        m_toggle->setChecked(m_model->sharingSwitchOn());
        startDetached(m_model->switchFlipped(on));
    });
    connect(m_model, &IdentityAndVoiceModel::changed, this, &IdentityAndVoiceSection::refresh);
    // Draws the loading state at once: the model starts with loading true, so the spinner shows
    // and the form is hidden. The connection above must come before the load, or its changed
    // signals would be missed.
    refresh();
    startDetached(m_model->loadIdentity());
}

void IdentityAndVoiceSection::refresh()
{
    const IdentityAndVoiceModel& m = *m_model;
    header()->setText(IdentityAndVoiceSectionTr::tr("Identity & Voice"));
    footer()->setText(IdentityAndVoiceSectionTr::tr(
        "Your name and voiceprint are private until you turn on sharing. We never share audio or transcripts."));
    footer()->show();
    m_spinner->setVisible(m.loading());
    m_content->setVisible(!m.loading());
    m_firstTitle->setText(IdentityAndVoiceSectionTr::tr("First name"));
    m_first->setPlaceholderText(m_firstTitle->text());
    m_lastTitle->setText(IdentityAndVoiceSectionTr::tr("Last name"));
    m_last->setPlaceholderText(m_lastTitle->text());
    // setText moves the cursor to the end, and each keystroke comes back here through changed.
    // Skipping equal text lets the user type in the middle of a name without losing the place.
    if (m_first->text() != m.firstName())
        m_first->setText(m.firstName());
    if (m_last->text() != m.lastName())
        m_last->setText(m.lastName());
    m_savingRow->setVisible(m.savingNames());
    //: Settings, identity: shown while the names are saved
    m_saving->setText(IdentityAndVoiceSectionTr::tr("Saving…"));
    // Qt reads an ampersand in a button's text as a shortcut marker, and a translation may contain
    // one.
    m_toggle->setText(
        design::escapeMnemonic(IdentityAndVoiceSectionTr::tr("Share my voice in the VellDesk directory")));
    m_toggle->setChecked(m.sharingSwitchOn());
    m_toggle->setEnabled(m.sharingSwitchEnabled());
    m_caption->setText(m.sharingCaption());
    // The caption is empty until the sharing state has been loaded; hiding it then keeps a blank
    // line out of the layout.
    m_caption->setVisible(!m_caption->text().isEmpty());
    showError(m_error, m.error());
}

void IdentityAndVoiceSection::changeEvent(QEvent* event)
{
    ServiceSectionFrame::changeEvent(event);
    // Widgets keep the strings they were given, so the translated texts have to be fetched and set
    // again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_IdentityAndVoiceSection.cpp"
