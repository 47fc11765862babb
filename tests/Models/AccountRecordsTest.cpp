/*
 * Checks how account, people, settings, identity and Telegram records pass between JSON and their
 * C++ types. Most tests start from a small valid document and change one member with withMember or
 * withoutMember, so a result can be laid to that member alone. Decoding is checked for defaults,
 * for the difference between absent, null and empty, and for errors that name the member's path or
 * the kind of failure. Encoding is checked for leaving unset fields out, and printing for keeping
 * secrets out of text.
 */
#include "Models/AuthRequests.h"
#include "Models/AuthResponse.h"
#include "Models/LegalDocumentVersions.h"
#include "Models/Person.h"
#include "Models/RefreshTokenRequest.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/TelegramLinkStatus.h"
#include "Models/TranscriptionModelOption.h"
#include "Models/TranscriptionOptions.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/User.h"
#include "Models/UserIdentity.h"
#include "Models/UserSettings.h"
#include "Models/VoiceEnrollmentResponse.h"
#include "RecordsTestHelpers.h"

#include <gtest/gtest.h>
#include <sstream>
#include <unordered_set>
#include <vector>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// Holds only the members a user cannot do without; password, region and voice members are left out
// so that their defaults apply. The address is not ASCII, to check that it survives both
// directions.
constexpr std::string_view kUser = R"({"id":"u1","email":"анна@пример.рф","created_at":"2025-01-31T09:30:00.123Z"})";

// Complete except for region and summary_instructions, the two members that may be absent. The
// first gets a default, the second stays unset.
constexpr std::string_view kSettings = R"({"default_language":"ru","summary_language":"auto","summary_style":"brief",
    "dictation_live_stt_provider":"deepgram","dictation_live_stt_model":"nova-3",
    "recording_live_stt_provider":"deepgram","recording_live_stt_model":"nova-3",
    "file_stt_provider":"elevenlabs","file_stt_model":"scribe_v2","dictation_post_filter_enabled":true,
    "dictation_cleanup_level":"light","dictation_post_filter_provider":"cerebras",
    "dictation_post_filter_model":"gpt-oss-120b"})";

// The dates are deliberately not dates: Person keeps its timestamps as plain text, while User
// refuses a created_at it cannot parse.
constexpr std::string_view kPerson
    = R"({"id":"p1","display_name":"Алексей","voiceprint_count":2,"created_at":"not a date","updated_at":"later"})";

// The unqualified call finds PrintTo through the argument's namespace. GoogleTest uses the same
// function to show values in failure messages, so what is checked here also holds for test output.
template <class T> std::string printed(const T& value)
{
    std::ostringstream out;
    PrintTo(value, &out);
    return out.str();
}

} // namespace

TEST(AccountRecords, UserDefaultsOnlyReplaceAbsentOrNull)
{
    // The same checks run on a document without the three members and on one where all three are
    // null, since both must lead to the defaults.
    for (const std::string& text : { std::string(kUser),
             withMember(withMember(withMember(kUser, "has_password", "null"), "region", "null"), "has_enrolled_voice",
                 "null") }) {
        SCOPED_TRACE(text);
        const auto user = json::decode<User>(text);
        EXPECT_TRUE(user.hasPassword);
        EXPECT_EQ(user.region, "global");
        EXPECT_FALSE(user.hasEnrolledVoice);
        // Defaults are written out like received values: the three members of the document plus
        // has_password, region and has_enrolled_voice make 6.
        EXPECT_EQ(encodedKeys(user).size(), 6U);
    }
    // A false that was really sent must not be taken for a missing value and turned into the
    // default true.
    const auto user = json::decode<User>(withMember(withMember(kUser, "has_password", "false"), "region", R"("ru")"));
    EXPECT_FALSE(user.hasPassword);
    EXPECT_EQ(user.region, "ru");
    EXPECT_EQ(encoded(user)["has_password"], false);
    EXPECT_EQ(encoded(user)["email"], "анна@пример.рф");

    // No conversion between types: the text "true" is not accepted for a boolean, and the error
    // points at the member that holds it.
    EXPECT_EQ(decodeFailure<User>(withMember(kUser, "has_password", R"("true")")).path(), "has_password");
    EXPECT_EQ(decodeFailure<User>(withoutMember(kUser, "created_at")).kind(), Kind::missingKey);
    EXPECT_EQ(decodeFailure<User>(withMember(kUser, "created_at", R"("31.01.2025")")).path(), "created_at");
}

TEST(AccountRecords, TokensAndPasswordsAreNeverPrinted)
{
    const auto auth = json::decode<AuthResponse>(
        R"({"access_token":"acc-SECRET","refresh_token":"ref-SECRET","token_type":"bearer"})");
    // The token is intact in the record and in the encoded body; only the printed form hides it.
    EXPECT_EQ(auth.refreshToken, "ref-SECRET");
    EXPECT_EQ(encoded(auth)["access_token"], "acc-SECRET");
    // The refresh token may be missing, but the token type may not, as the next check shows.
    EXPECT_EQ(json::decode<AuthResponse>(R"({"access_token":"a","token_type":"bearer"})").refreshToken, std::nullopt);
    EXPECT_EQ(decodeFailure<AuthResponse>(R"({"access_token":"a"})").path(), "token_type");

    LoginRequest login { "a@b.c", "pass-SECRET", "ru" };
    ChangePasswordRequest change { "old-SECRET", "new-SECRET" };
    // Each secret contains the same marker word, so one search serves all seven records. The
    // placeholder is checked too, because a record that printed nothing at all would also pass the
    // search.
    for (const std::string& text : { printed(auth), printed(RefreshTokenRequest { "ref-SECRET" }), printed(login),
             printed(LogoutRequest { "ref-SECRET" }), printed(VerifyMagicLinkRequest { "link-SECRET" }),
             printed(change), printed(TelegramLinkCodeClaimRequest { "code-SECRET" }) }) {
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        EXPECT_NE(text.find("<redacted>"), std::string::npos) << text;
    }
    // Only the password is hidden; the address still helps to tell one login from another in a
    // message.
    EXPECT_NE(printed(login).find("a@b.c"), std::string::npos);
}

TEST(AccountRecords, RequestBodies)
{
    EXPECT_EQ(json::encode(RefreshTokenRequest { "r" }), R"({"refresh_token":"r"})");
    // An unset token leaves its member out altogether; it is not written as null.
    EXPECT_EQ(json::encode(LogoutRequest {}), "{}");
    EXPECT_EQ(json::encode(LogoutRequest { "r" }), R"({"refresh_token":"r"})");

    // The third value is unset and has no member in the expected body. The legal versions come
    // from the constants, while the expected text spells them out, so raising a version means
    // changing this test as well.
    RegisterRequest registration { "e@x.y", "пароль🔑", std::nullopt, "ru", true,
        std::string(LegalDocumentVersions::terms), std::string(LegalDocumentVersions::privacy) };
    // Compared as parsed JSON, so the order of members does not matter here, unlike in the checks
    // on encoded text above.
    EXPECT_EQ(encoded(registration),
        nlohmann::json::parse(R"({"email":"e@x.y","password":"пароль🔑","locale":"ru","accepted_legal_terms":true,
            "legal_terms_version":"2026-05-22","legal_privacy_version":"2026-05-22"})"));

    MagicLinkRequest link;
    link.email = "e@x.y";
    link.client = "macos";
    link.region = "global";
    link.locale = "en";
    // The consent has three states. False is written to the body as an explicit answer, while a
    // request without the member decodes to no value.
    link.acceptedLegalTerms = false;
    EXPECT_EQ(encoded(link),
        nlohmann::json::parse(
            R"({"email":"e@x.y","client":"macos","region":"global","locale":"en","accepted_legal_terms":false})"));
    EXPECT_EQ(json::decode<MagicLinkRequest>(R"({"email":"e"})").acceptedLegalTerms, std::nullopt);
    EXPECT_EQ(json::encode(PasswordResetRequest { "e", std::nullopt }), R"({"email":"e"})");
}

TEST(PeopleRecords, PersonAliasesAndEnrollment)
{
    const auto person = json::decode<Person>(kPerson);
    EXPECT_FALSE(person.color || person.aliases);
    EXPECT_EQ(person.createdAt, "not a date");
    EXPECT_FALSE(encoded(person).contains("aliases"));
    EXPECT_EQ(encoded(person)["display_name"], "Алексей");
    // An empty list stays an empty list when written back, while an absent or null one counts as
    // unset and is not written. Code that treats the two alike would lose that difference.
    EXPECT_EQ(encoded(json::decode<Person>(withMember(kPerson, "aliases", "[]")))["aliases"], nlohmann::json::array());
    EXPECT_FALSE(json::decode<Person>(withMember(kPerson, "aliases", "null")).aliases);
    EXPECT_EQ(decodeFailure<Person>(withoutMember(kPerson, "voiceprint_count")).kind(), Kind::missingKey);
    // A fraction is refused for a count, not cut down to 1.
    EXPECT_EQ(decodeFailure<Person>(withMember(kPerson, "voiceprint_count", "1.5")).path(), "voiceprint_count");

    // The person is nested, and the duration is sent as a whole number although it is read as a
    // floating-point value.
    const std::string enrollment = R"({"person":)" + std::string(kPerson) + R"(,"voiceprint_id":"v","duration_s":12})";
    const auto enrolled = json::decode<VoiceEnrollmentResponse>(enrollment);
    EXPECT_EQ(enrolled.durationS, 12.0);
    EXPECT_EQ(encoded(enrolled)["person"], encoded(person));
    // An error inside the nested person carries the outer member's name as well, so the path leads
    // from the top of the document.
    EXPECT_EQ(decodeFailure<VoiceEnrollmentResponse>(
                  R"({"person":)" + withoutMember(kPerson, "display_name") + R"(,"voiceprint_id":"v","duration_s":1})")
                  .path(),
        "person.display_name");

    // Zero updates and zero matches make a valid answer, not a missing one.
    const auto rematch
        = json::decode<RematchSpeakersResponse>(R"({"recording_id":"r","updated_clusters":0,"matched_clusters":0})");
    EXPECT_EQ(rematch.updatedClusters + rematch.matchedClusters, 0);
}

TEST(SettingsRecords, RegionDefaultAndPartialUpdates)
{
    // Absent and null give the same result. On encoding, region is written with its default, but
    // the unset instructions are left out.
    for (const std::string& text : { std::string(kSettings), withMember(kSettings, "region", "null") }) {
        const auto settings = json::decode<UserSettings>(text);
        EXPECT_EQ(settings.region, "global");
        EXPECT_EQ(settings.summaryInstructions, std::nullopt);
        EXPECT_EQ(encoded(settings)["region"], "global");
        EXPECT_FALSE(encoded(settings).contains("summary_instructions"));
    }
    EXPECT_EQ(json::decode<UserSettings>(withMember(kSettings, "region", R"("ru")")).region, "ru");
    // Empty instructions are a value of their own and must not turn into the unset state.
    EXPECT_EQ(
        json::decode<UserSettings>(withMember(kSettings, "summary_instructions", R"("")")).summaryInstructions, "");
    // The flag has no default: leaving it out is a missing key, and sending it as text is a type
    // mismatch, so a caller can tell the two failures apart.
    EXPECT_EQ(decodeFailure<UserSettings>(withoutMember(kSettings, "dictation_post_filter_enabled")).kind(),
        Kind::missingKey);
    EXPECT_EQ(decodeFailure<UserSettings>(withMember(kSettings, "dictation_post_filter_enabled", R"("true")")).kind(),
        Kind::typeMismatch);

    // An update carries only the fields that were set. Changing one setting therefore sends
    // nothing about the others, and an untouched request is an empty object.
    UpdateSettingsRequest cleanup;
    cleanup.dictationCleanupLevel = "high";
    EXPECT_EQ(json::encode(cleanup), R"({"dictation_cleanup_level":"high"})");
    EXPECT_EQ(json::encode(UpdateSettingsRequest {}), "{}");
    UpdateSettingsRequest filterOff;
    // False counts as set; testing the value instead of its presence would drop the request to
    // switch the filter off.
    filterOff.dictationPostFilterEnabled = false;
    EXPECT_EQ(json::encode(filterOff), R"({"dictation_post_filter_enabled":false})");
    UpdateSettingsRequest instructions;
    instructions.summaryInstructions = "Пиши кратко";
    EXPECT_EQ(roundTrip<UpdateSettingsRequest>(json::encode(instructions))["summary_instructions"], "Пиши кратко");
    // Unlike UserSettings, the update has no default region. If it had one, decoding and sending
    // back an empty update would also set the region to "global".
    const auto fromEmpty = json::decode<UpdateSettingsRequest>("{}");
    EXPECT_EQ(fromEmpty.region, std::nullopt);
    EXPECT_EQ(json::encode(fromEmpty), "{}");
    EXPECT_EQ(decodeFailure<UpdateSettingsRequest>(R"({"region":5})").path(), "region");
}

TEST(SettingsRecords, TranscriptionOptions)
{
    constexpr std::string_view option
        = R"({"provider":"deepgram","model":"nova-3","label":"Nova 3","description":"d"})";
    const auto nova = json::decode<TranscriptionModelOption>(option);
    // The id joins provider and model with a colon, so it stays the same when only the label
    // changes.
    EXPECT_EQ(nova.id(), "deepgram:nova-3");
    auto relabelled = nova;
    relabelled.label = "Other";
    EXPECT_EQ(relabelled.id(), nova.id());
    // Equality looks at more than the id: options with one id but different labels are different
    // values.
    EXPECT_NE(relabelled, nova);
    // Three values go in and two remain: the second nova equals the first, while the relabelled
    // one is kept despite its equal id. Lookups by id therefore cannot rely on this set for
    // uniqueness.
    const std::unordered_set<TranscriptionModelOption> options { nova, relabelled, nova };
    EXPECT_EQ(options.size(), 2U);

    // Every list may be empty, but leaving one out is an error, as the next check shows for
    // file_stt.
    const auto empty = json::decode<TranscriptionOptions>(
        R"({"dictation_live_stt":[],"recording_live_stt":[],"file_stt":[],"dictation_post_filter":[]})");
    EXPECT_TRUE(empty.dictationLiveSTT.empty() && empty.fileSTT.empty());
    EXPECT_EQ(decodeFailure<TranscriptionOptions>(
                  R"({"dictation_live_stt":[],"recording_live_stt":[],"dictation_post_filter":[]})")
                  .path(),
        "file_stt");
    // The first option is complete and the second lacks its description, so the path must carry
    // index 1, counted from zero.
    EXPECT_EQ(decodeFailure<TranscriptionOptions>("{\"dictation_live_stt\":[" + std::string(option) + ","
                  + withoutMember(option, "description")
                  + "],\"recording_live_stt\":[],\"file_stt\":[],\"dictation_post_filter\":[]}")
                  .path(),
        "dictation_live_stt[1].description");
}

TEST(IdentityRecords, IdentityAndVoiceSharing)
{
    const auto identity = json::decode<UserIdentity>(R"({"has_voiceprint":true})");
    EXPECT_FALSE(identity.firstName || identity.lastName);
    EXPECT_EQ(json::encode(identity), R"({"has_voiceprint":true})");
    EXPECT_EQ(decodeFailure<UserIdentity>(R"({"first_name":"A"})").path(), "has_voiceprint");
    auto named = identity;
    // A first name that is empty differs from one that is not set, so the two records are unequal.
    named.firstName = "";
    EXPECT_NE(named, identity);

    // An unset name is left out of the body, while an empty one is sent as empty text. The two
    // requests therefore say different things.
    EXPECT_EQ(json::encode(UpdateIdentityRequest { "Анна", std::nullopt }), R"({"first_name":"Анна"})");
    EXPECT_EQ(json::encode(UpdateIdentityRequest { "", "" }), R"({"first_name":"","last_name":""})");

    constexpr std::string_view sharing
        = R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":false,"has_voiceprint":true})";
    const auto state = json::decode<VoiceSharingState>(sharing);
    // The shared name is the one member that this otherwise complete document leaves out, and its
    // absence is not an error.
    EXPECT_EQ(state.sharedName, std::nullopt);
    EXPECT_EQ(json::decode<VoiceSharingState>(sharing), state);
    EXPECT_EQ(decodeFailure<VoiceSharingState>(withoutMember(sharing, "can_enable")).path(), "can_enable");
}

TEST(TelegramRecords, LinkStatusKeepsSixtyFourBitIds)
{
    // Only the two required members; the account details and the link date all start out unset.
    constexpr std::string_view minimal = R"({"linked":false,"bot_username":"vell_bot"})";
    const auto status = json::decode<TelegramLinkStatus>(minimal);
    EXPECT_FALSE(status.telegramUserID || status.username || status.firstName || status.lastName || status.linkedAt);
    EXPECT_EQ(decodeFailure<TelegramLinkStatus>(R"({"linked":false})").path(), "bot_username");

    // 2^53 + 1 and the largest 64-bit id: a double would round both.
    for (const std::int64_t id :
        { std::int64_t { 9007199254740993 }, std::int64_t { 9223372036854775807 }, std::int64_t { 2147483649 } }) {
        const auto linked
            = json::decode<TelegramLinkStatus>(withMember(minimal, "telegram_user_id", std::to_string(id)));
        EXPECT_EQ(linked.telegramUserID, id);
        // Searches the encoded text for the digits, so a number rounded while being written would
        // be noticed too.
        EXPECT_NE(json::encode(linked).find(std::to_string(id)), std::string::npos);
    }
    EXPECT_EQ(
        decodeFailure<TelegramLinkStatus>(withMember(minimal, "telegram_user_id", "1.5")).path(), "telegram_user_id");
    // An id sent as quoted digits is refused like a fraction is, so a change to text ids would
    // show up as an error at this member.
    EXPECT_EQ(decodeFailure<TelegramLinkStatus>(withMember(minimal, "telegram_user_id", R"("42")")).path(),
        "telegram_user_id");
    EXPECT_EQ(decodeFailure<TelegramLinkStatus>(withMember(minimal, "linked_at", R"("soon")")).path(), "linked_at");
    EXPECT_FALSE(json::decode<TelegramLinkStatus>(withMember(minimal, "linked_at", "null")).linkedAt);
    EXPECT_EQ(json::decode<TelegramLinkStatus>(withMember(minimal, "first_name", R"("Пётр")")).firstName, "Пётр");
}

TEST(TelegramRecords, PairingNeedsExpiryAndHidesItsLinks)
{
    // The pairing code sits inside both links, so printing either of them would reveal it. The
    // expiry is missing here and is added case by case.
    constexpr std::string_view pairing
        = R"({"bot_username":"vell_bot","deep_link":"tg://resolve?domain=vell_bot&start=PAIR-SECRET","web_link":"https://t.me/vell_bot?start=PAIR-SECRET"})";
    EXPECT_EQ(decodeFailure<TelegramPairing>(pairing).path(), "expires_at");
    // The expiry is accepted with or without a fraction of a second and with or without the
    // trailing Z.
    for (std::string_view date : { R"("2025-01-31T09:30:00.250Z")", R"("2025-01-31T09:30:00Z")",
             R"("2025-01-31T09:30:00.250000")", R"("2025-01-31T09:30:00")" }) {
        SCOPED_TRACE(std::string(date));
        const auto decoded = json::decode<TelegramPairing>(withMember(pairing, "expires_at", date));
        // The decoded link keeps the code in full, since it has to work when opened; only the
        // printed record hides it.
        EXPECT_EQ(decoded.deepLink, "tg://resolve?domain=vell_bot&start=PAIR-SECRET");
        EXPECT_EQ(printed(decoded).find("PAIR-SECRET"), std::string::npos);
    }
    // The code is sent exactly as given, spaces included, so any trimming has to happen before the
    // request is built.
    EXPECT_EQ(json::encode(TelegramLinkCodeClaimRequest { " AB-12 " }), R"({"code":" AB-12 "})");
    EXPECT_EQ(decodeFailure<TelegramLinkCodeClaimRequest>("{}").path(), "code");
}
