#pragma once

#include "Audio/SpeechSynthesizer.h"

class QTextToSpeech;

namespace vell {

// SpeechSynthesizer on Qt's text-to-speech with the speech-dispatcher engine
// ("speechd", espeak-ng voices for English and Russian).
class QtSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT
public:
    explicit QtSpeechSynthesizer(QObject* parent = nullptr);
    ~QtSpeechSynthesizer() override;

    void say(const QString& text, const QString& languageCode, double rate) override;
    void stop() override;
    State state() const override;

private:
    QTextToSpeech* m_speech;
};

} // namespace vell
