/*
 * Drives one QTextToSpeech object and translates its states into those of SpeechSynthesizer.
 * Requests go straight down to the engine, while its state changes come back through the
 * connection made in the constructor and leave as stateChanged(). say() settles the voice and the
 * rate before it hands over the text.
 */
#include "Audio/QtSpeechSynthesizer.h"

#include <QLocale>
#include <QTextToSpeech>

namespace vell {

namespace {

SpeechSynthesizer::State fromQt(QTextToSpeech::State state)
{
    switch (state) {
    case QTextToSpeech::Ready:
        return SpeechSynthesizer::State::ready;
    case QTextToSpeech::Speaking:
        return SpeechSynthesizer::State::speaking;
    case QTextToSpeech::Paused:
        return SpeechSynthesizer::State::paused;
    // Error leaves through the return below the switch, so a value without a case of its own also
    // counts as an error.
    case QTextToSpeech::Error:
        break;
    }
    return SpeechSynthesizer::State::error;
}

} // namespace

QtSpeechSynthesizer::QtSpeechSynthesizer(QObject* parent)
    : SpeechSynthesizer(parent)
    , m_speech(new QTextToSpeech(QStringLiteral("speechd"), this))
{
    connect(m_speech, &QTextToSpeech::stateChanged, this,
        [this](QTextToSpeech::State state) { Q_EMIT stateChanged(fromQt(state)); });
}

QtSpeechSynthesizer::~QtSpeechSynthesizer() = default;

void QtSpeechSynthesizer::say(const QString& text, const QString& languageCode, double rate)
{
    if (m_speech->state() == QTextToSpeech::Speaking)
        m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
    const QLocale wanted(QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_')));
    for (const QLocale& locale : m_speech->availableLocales()) {
        if (locale.language() == wanted.language()) {
            // Only languages are compared: a voice already set to en_GB stays for "en-US". Without
            // a matching locale the current voice is kept.
            if (m_speech->locale().language() != locale.language())
                m_speech->setLocale(locale);
            break;
        }
    }
    m_speech->setRate(rate);
    m_speech->say(text);
}

void QtSpeechSynthesizer::stop()
{
    m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
}

SpeechSynthesizer::State QtSpeechSynthesizer::state() const
{
    return fromQt(m_speech->state());
}

} // namespace vell
