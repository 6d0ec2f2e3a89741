/*
 * Keeps middleware names in their own table: remember_middlewares inserts each non-empty name,
 * ignoring constraint conflicts, and middleware_names reads them all back in name order.
 */
#include "store/middlewares.hpp"

namespace vk::store {

void remember_middlewares(db::Connection& db,
                          const std::optional<std::vector<std::string>>& names) {
  if (!names) {
    return;
  }
  for (const auto& name : *names) {
    if (!name.empty()) {
      db.prepare("INSERT OR IGNORE INTO middlewares(name) VALUES (?1)").bind(1, name).run();
    }
  }
}

std::vector<std::string> middleware_names(db::Connection& db) {
  auto query = db.prepare("SELECT name FROM middlewares ORDER BY name");
  std::vector<std::string> names;
  while (query.step()) {
    names.push_back(query.text(0));
  }
  return names;
}

}  // namespace vk::store
