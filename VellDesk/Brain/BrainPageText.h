#pragma once

#include "Models/EntityPage.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// The lines an entity page shows under its entries.

// The first three titles of the page's citations that `ids` names.
std::optional<QString> citationTitles(const std::vector<std::string>& ids, const EntityPage& page);
// Owner, status and cited titles, those present, joined by " · ".
std::optional<QString> actionDetailLine(const EntityPageAction& action, const EntityPage& page);

} // namespace vell
