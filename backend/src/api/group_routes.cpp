#include "api/handlers.hpp"
#include "store/groups.hpp"
#include "store/users.hpp"

namespace vk::api {
namespace {

Expected<GroupRecord, http::Reply> group_from(const Call& call) {
  return read_record(call, read_group);
}

}  // namespace

http::Reply get_groups(Call& call) {
  // The host asks for one group under the key "userId".
  const std::string* wanted = call.target.find("userId");
  if (wanted == nullptr) {
    return http::ok(store::list_groups(call.db));
  }
  const auto id = parse_id(*wanted);
  if (!id) {
    return http::error(400, "userId must be a group's numeric id");
  }
  nlohmann::json found = nlohmann::json::array();
  if (auto group = store::find_group(call.db, *id)) {
    found.push_back(std::move(*group));
  }
  return http::ok(std::move(found));
}

http::Reply create_group(Call& call) {
  auto read = group_from(call);
  if (!read) {
    return read.error();
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  const std::int64_t id = store::insert_group(call.db, read.value());
  auto created = store::find_group(call.db, id);
  transaction.commit();
  return http::ok(std::move(*created), 201);
}

http::Reply update_group(Call& call) {
  const auto id = parse_id(call.params.at(0));
  if (!id) {
    return http::error(404, "no group has this id");
  }
  auto read = group_from(call);
  if (!read) {
    return read.error();
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  if (!store::update_group(call.db, *id, read.value())) {
    return http::error(404, "no group has this id");
  }
  auto updated = store::find_group(call.db, *id);
  transaction.commit();
  return http::ok(std::move(*updated));
}

http::Reply delete_group(Call& call) {
  const auto id = parse_id(call.params.at(0));
  if (!id) {
    return http::error(404, "no group has this id");
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  if (!store::delete_group(call.db, *id)) {
    return http::error(404, "no group has this id");
  }
  transaction.commit();
  return http::ok(nlohmann::json{{"message", "group deleted"}, {"id", *id}});
}

http::Reply get_groups_of_user(Call& call) {
  const auto id = parse_id(call.params.at(0));
  // Administrators see anyone's groups, everyone else only their own.
  if (!call.caller->administrator && (!id || *id != call.caller->id)) {
    return http::error(403, "only administrators can read another user's groups");
  }
  if (!id || !store::find_user(call.db, *id)) {
    return http::error(404, "no user has this id");
  }
  return http::ok(store::list_groups_of_user(call.db, *id));
}

}  // namespace vk::api
