#pragma once

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>

namespace vell {

// The application that will receive cleaned-up dictated text.
struct DictationCleanupAppContext {
    std::optional<std::string> name;
    std::optional<std::string> bundleID;
    std::optional<std::string> category;

    static auto jsonFields()
    {
        using R = DictationCleanupAppContext;
        return json::FieldTable {
            json::optional("name", &R::name),
            json::optional("bundle_id", &R::bundleID),
            json::optional("category", &R::category),
        };
    }
};

// The focused text field around the insertion point. The texts are sent as
// the dictation engine captured them.
struct DictationCleanupTextboxContext {
    std::optional<std::string> beforeText;
    std::optional<std::string> selectedText;
    std::optional<std::string> afterText;

    static auto jsonFields()
    {
        using R = DictationCleanupTextboxContext;
        return json::FieldTable {
            json::optional("before_text", &R::beforeText),
            json::optional("selected_text", &R::selectedText),
            json::optional("after_text", &R::afterText),
        };
    }
};

// Where cleaned-up text is going, sent with a clean-up request under
// "context". Encoded only.
struct DictationCleanupContext {
    std::optional<DictationCleanupAppContext> app;
    std::optional<DictationCleanupTextboxContext> textbox;

    static auto jsonFields()
    {
        using R = DictationCleanupContext;
        return json::FieldTable {
            json::optional("app", &R::app),
            json::optional("textbox", &R::textbox),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::DictationCleanupAppContext>;
extern template struct vell::json::Codec<vell::DictationCleanupTextboxContext>;
extern template struct vell::json::Codec<vell::DictationCleanupContext>;
