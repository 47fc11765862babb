#pragma once

#include "Foundation/Text/LanguageManager.h"

namespace vell::test {

// The interface in one language for the length of a test: the process's
// language manager switches, so every tr() shows that language, and English
// is chosen again at the end.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(SupportedLanguage language) { LanguageManager::shared().setLanguage(language); }
    ~InterfaceLanguage() { LanguageManager::shared().setLanguage(SupportedLanguage::english); }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
};

} // namespace vell::test
