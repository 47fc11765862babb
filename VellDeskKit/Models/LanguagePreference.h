#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// Whether a language code asks for Russian texts. Codes are "en"/"ru" for an
// explicit interface language, otherwise a locale identifier such as ru_RU;
// "system" (exactly so) follows the first of the system's preferred languages.
bool prefersRussian(std::optional<std::string_view> languageCode);

// The same decision with the system's ordered preferred languages given.
bool prefersRussian(std::optional<std::string_view> languageCode, const std::vector<std::string>& systemLanguages);

// The system's ordered list of preferred interface languages.
std::vector<std::string> systemPreferredLanguages();

} // namespace vell
