/*
 * Checks the raw bytes for control characters, then trims the decoded text to see whether anything
 * is left.
 */
#include "Realtime/BearerToken.h"

#include <QString>
#include <algorithm>

namespace vell {

bool isUsableBearerToken(const std::string& token)
{
    const bool control = std::any_of(token.begin(), token.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    return !control && !QString::fromStdString(token).trimmed().isEmpty();
}

} // namespace vell
