// The development service's voice enrollment: a signed-in account's voice
// sample (one multipart part "audio") is answered with a signature record;
// the audio itself is not kept.
#include "Models/VoiceEnrollmentResponse.h"
#include "support/DevServiceShared.h"

namespace vell::test {

using namespace devservice;

void DevService::installOnboardingRoutes()
{
    m_http.on("POST", QStringLiteral("/api/voice-enrollment")).handle([this](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QByteArray type = request.header("Content-Type");
        if (!type.startsWith("multipart/form-data") || !request.body.contains("name=\"audio\""))
            return detail(422, "An audio part is required");
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        VoiceEnrollmentResponse response;
        response.person.id = "person-" + account->user.id;
        response.person.displayName = account->user.email;
        response.person.voiceprintCount = 1;
        response.person.createdAt = now.toStdString();
        response.person.updatedAt = now.toStdString();
        response.voiceprintId = randomHex(8).toStdString();
        // 16 kHz mono 16-bit, after the part's 44-byte header.
        response.durationS = std::max<double>(0, double(request.body.size() - 44) / 32000.0);
        account->user.hasEnrolledVoice = true;
        return reply(200, response);
    });
}

} // namespace vell::test
