// Stand-ins for the backend operations and the location lookup until their modules land:
// each answers one plain error text, so every command is callable end to end meanwhile.
#include "main/location.hpp"
#include "service/device.hpp"
#include "service/group.hpp"
#include "service/login.hpp"
#include "service/middleware.hpp"
#include "service/user.hpp"

namespace vk {
namespace {

// Builds the one failure that every operation in this file yields, as a new value on each call.
ServiceResult not_available() {
  return Failure{"not available in this build"};
}

}  // namespace

namespace service {

// Each operation ignores its arguments and completes as soon as it is awaited. It builds no
// request, contacts no backend and reads no credential or token.
asio::awaitable<ServiceResult> login_process(const LoginRequest&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_list_middleware() {
  co_return not_available();
}

// The user operations answer with the same text, so the error alone never tells a caller which
// operation ran.
asio::awaitable<ServiceResult> get_list_user() {
  co_return not_available();
}
asio::awaitable<ServiceResult> create_user(const UserRequest&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> update_user(std::string_view, const UserRequest&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_single_user(std::string_view) {
  co_return not_available();
}
asio::awaitable<ServiceResult> delete_user(std::string_view) {
  co_return not_available();
}
asio::awaitable<ServiceResult> change_password(const ChangePasswordRequest&) {
  co_return not_available();
}

// The group operations answer the same way; an id of any form, empty included, makes no
// difference.
asio::awaitable<ServiceResult> get_list_group() {
  co_return not_available();
}
asio::awaitable<ServiceResult> create_group(const CreateGroupRequest&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> update_group(std::string_view, const CreateGroupRequest&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_single_group(std::string_view) {
  co_return not_available();
}
asio::awaitable<ServiceResult> delete_group_with_id(std::string_view) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_list_group_by_user(std::string_view) {
  co_return not_available();
}

// Page, limit and search are all left unread, so neither a missing value nor a negative page
// changes the result.
asio::awaitable<ServiceResult> get_list_device_v2(std::optional<std::int32_t>,
                                                  std::optional<std::int32_t>,
                                                  std::optional<SearchDataDevice>) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_list_device() {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_single_device(std::string_view) {
  co_return not_available();
}
asio::awaitable<ServiceResult> create_device(const DeviceType&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> update_device(std::string, const DeviceType&) {
  co_return not_available();
}
asio::awaitable<ServiceResult> delete_device(std::string_view) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_latest_device_data() {
  co_return not_available();
}
// The history page takes its page argument unread as well, so no trace line is written before the
// failure.
asio::awaitable<ServiceResult> get_single_latest_data(std::string_view,
                                                      std::optional<std::int32_t>) {
  co_return not_available();
}
asio::awaitable<ServiceResult> get_count_devices_data(std::string_view) {
  co_return not_available();
}

}  // namespace service

namespace host {

// The location lookup sits in namespace host rather than service, yet fails with the same text.
asio::awaitable<ServiceResult> get_location() {
  co_return not_available();
}

}  // namespace host
}  // namespace vk
