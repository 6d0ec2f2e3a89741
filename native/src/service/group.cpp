#include "service/group.hpp"

#include "service/backend.hpp"

// Each command builds its request at once (so the texts it was given are copied
// before the call returns) and hands back the exchange to await.
namespace vk::service {

asio::awaitable<ServiceResult> get_list_group() {
  return call_backend({.method = Method::Get, .path = {fixed("/groups")}});
}

asio::awaitable<ServiceResult> create_group(const CreateGroupRequest& data) {
  return call_backend(
      {.method = Method::Post, .path = {fixed("/groups")}, .body = write_record(data)});
}

asio::awaitable<ServiceResult> update_group(std::string_view id, const CreateGroupRequest& data) {
  return call_backend({.method = Method::Put,
                       .path = {fixed("/groups/"), identifier(id)},
                       .body = write_record(data)});
}

// The backend takes a group's id under the key "userId" here.
asio::awaitable<ServiceResult> get_single_group(std::string_view id) {
  return call_backend(
      {.method = Method::Get, .path = {fixed("/groups")}, .query = {{"userId", identifier(id)}}});
}

asio::awaitable<ServiceResult> delete_group_with_id(std::string_view id) {
  return call_backend({.method = Method::Delete, .path = {fixed("/groups/"), identifier(id)}});
}

asio::awaitable<ServiceResult> get_list_group_by_user(std::string_view id) {
  return call_backend({.method = Method::Get, .path = {fixed("/user_group/"), identifier(id)}});
}

}  // namespace vk::service
