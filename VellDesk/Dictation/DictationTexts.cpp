#include "Dictation/DictationTexts.h"

#include "Realtime/ProviderError.h"

namespace vell {

QString localizedText(const QString& en, const QString& ru, SupportedLanguage language)
{
    return language.text(en, ru);
}

QString dictationStateLabel(DictationEngine::State state, SupportedLanguage language)
{
    using State = DictationEngine::State;
    switch (state) {
    case State::idle:
        return language.text(QStringLiteral("Ready"), QStringLiteral("Готово"));
    case State::connecting:
        return language.text(QStringLiteral("Connecting..."), QStringLiteral("Подключаемся..."));
    case State::listening:
        return language.text(QStringLiteral("Listening..."), QStringLiteral("Слушаем..."));
    case State::processing:
        return language.text(QStringLiteral("Processing..."), QStringLiteral("Обрабатываем..."));
    case State::inserting:
        return language.text(QStringLiteral("Inserting..."), QStringLiteral("Вставляем..."));
    }
    return {};
}

QString insertionFailureMessage(const QString& failure, SupportedLanguage language)
{
    return failure + QLatin1Char(' ')
        + language.text(QStringLiteral("A recovery copy was kept on this computer."),
            QStringLiteral("Резервная копия сохранена на этом компьютере."));
}

QString providerErrorMessage(const ProviderError& error, SupportedLanguage language)
{
    using Kind = ProviderError::Kind;
    const QString interrupted = language.text(QStringLiteral("Live transcription was interrupted. Try again."),
        QStringLiteral("Потоковое распознавание прервалось. Попробуй ещё раз."));
    switch (error.kind()) {
    case Kind::authError:
        return language.text(QStringLiteral("Authentication with the transcription service failed. Please try again."),
            QStringLiteral("Не удалось авторизоваться в сервисе распознавания речи. Попробуй ещё раз."));
    case Kind::rateLimited:
        return language.text(QStringLiteral("Dictation service is busy. Please wait a moment and try again."),
            QStringLiteral("Сервис диктовки перегружен. Подожди немного и попробуй ещё раз."));
    case Kind::unsupportedModel:
        return language.text(QStringLiteral("Dictation model ") + error.text() + QStringLiteral(" is not supported."),
            QStringLiteral("Модель диктовки ") + error.text() + QStringLiteral(" не поддерживается."));
    case Kind::transcriberInternal:
        if (error.text().isEmpty())
            return language.text(QStringLiteral("The transcription service returned an error. Please try again."),
                QStringLiteral("Сервис распознавания речи вернул ошибку. Попробуй ещё раз."));
        return language.text(QStringLiteral("Transcription error: ") + error.text(),
            QStringLiteral("Ошибка распознавания речи: ") + error.text());
    case Kind::malformedFrame:
    case Kind::chunkSizeExceeded:
    case Kind::commitThrottled:
        return interrupted;
    case Kind::quotaExceeded:
        return language.text(QStringLiteral("Dictation quota exceeded. Please try again later."),
            QStringLiteral("Лимит диктовки исчерпан. Попробуй позже."));
    case Kind::insufficientAudioActivity:
        return language.text(QStringLiteral("Hold the hotkey and speak clearly to dictate."),
            QStringLiteral("Удерживай клавишу диктовки и говори чётко."));
    case Kind::sessionTimeLimitExceeded:
        return language.text(QStringLiteral("Dictation session time limit reached. Please start a new session."),
            QStringLiteral("Время сессии диктовки закончилось. Начни новую сессию."));
    }
    return interrupted;
}

} // namespace vell
