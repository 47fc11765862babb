#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One element of the observed interface; index is how a click names it.
struct DesktopUIElement {
    std::int64_t index = 0;
    std::string role;
    std::string title;
    bool actionable = false;

    bool operator==(const DesktopUIElement&) const = default;

    static auto jsonFields()
    {
        using R = DesktopUIElement;
        return json::FieldTable {
            json::required("index", &R::index),
            json::required("role", &R::role),
            json::required("title", &R::title),
            json::required("actionable", &R::actionable),
        };
    }
};

// What the desktop agent sees of the application in front.
struct DesktopUISnapshot {
    std::optional<std::string> app;
    std::vector<DesktopUIElement> elements;

    bool operator==(const DesktopUISnapshot&) const = default;

    // The element at a zero-based list position (not its index), or nothing
    // when the position is out of range.
    std::optional<DesktopUIElement> element(std::int64_t position) const;

    // One line per element, "4: AXButton \"Save\"", titles trimmed and cut to
    // maxTitleLength user-perceived characters plus "…"; lines joined by a
    // line feed. A negative maxTitleLength counts as 0.
    std::string summaryText(int maxTitleLength, bool actionableOnly) const;

    static auto jsonFields()
    {
        using R = DesktopUISnapshot;
        return json::FieldTable {
            json::optional("app", &R::app),
            json::required("elements", &R::elements),
        };
    }
};

} // namespace vell

// Compiled once, in Models/DesktopUISnapshot.cpp.
extern template struct vell::json::Codec<vell::DesktopUIElement>;
extern template struct vell::json::Codec<vell::DesktopUISnapshot>;
