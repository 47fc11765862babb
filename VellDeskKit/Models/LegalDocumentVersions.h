#pragma once

#include <string_view>

namespace vell {

// Versions of the legal documents a new account accepts; every registration
// sends both.
struct LegalDocumentVersions final {
    LegalDocumentVersions() = delete;

    static constexpr std::string_view terms = "2026-05-22";
    static constexpr std::string_view privacy = "2026-05-22";
};

} // namespace vell
