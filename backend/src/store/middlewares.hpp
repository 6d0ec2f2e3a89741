#pragma once
// The middleware names a device form offers: the built-in ones and every name a device was
// saved with.
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"

namespace vk::store {

// Adds the names not known yet; empty names are skipped, and no list leaves everything as it is.
void remember_middlewares(db::Connection& db, const std::optional<std::vector<std::string>>& names);

std::vector<std::string> middleware_names(db::Connection& db);

}  // namespace vk::store
