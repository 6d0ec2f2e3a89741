#include "service/user.hpp"

#include "service/backend.hpp"

// Each command builds its request at once (so the texts it was given are copied
// before the call returns) and hands back the exchange to await.
namespace vk::service {

asio::awaitable<ServiceResult> get_list_user() {
  return call_backend({.method = Method::Get, .path = {fixed("/users")}});
}

asio::awaitable<ServiceResult> create_user(const UserRequest& data) {
  return call_backend(
      {.method = Method::Post, .path = {fixed("/users")}, .body = write_record(data)});
}

asio::awaitable<ServiceResult> update_user(std::string_view id, const UserRequest& data) {
  return call_backend({.method = Method::Put,
                       .path = {fixed("/users/"), identifier(id)},
                       .body = write_record(data)});
}

asio::awaitable<ServiceResult> get_single_user(std::string_view id) {
  return call_backend(
      {.method = Method::Get, .path = {fixed("/users")}, .query = {{"userId", identifier(id)}}});
}

asio::awaitable<ServiceResult> delete_user(std::string_view id) {
  return call_backend({.method = Method::Delete, .path = {fixed("/users/"), identifier(id)}});
}

asio::awaitable<ServiceResult> change_password(const ChangePasswordRequest& data) {
  return call_backend(
      {.method = Method::Put, .path = {fixed("/users")}, .body = write_record(data)});
}

}  // namespace vk::service
