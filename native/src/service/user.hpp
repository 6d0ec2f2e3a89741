#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "service/records.hpp"
#include "service/service_result.hpp"

// User accounts and the change of password.
// Each operation runs in a command task on the runtime's workers; text views stay valid
// until the operation's awaitable has completed.
namespace vk::service {

asio::awaitable<ServiceResult> get_list_user();
asio::awaitable<ServiceResult> create_user(const UserRequest& data);
asio::awaitable<ServiceResult> update_user(std::string_view id, const UserRequest& data);
asio::awaitable<ServiceResult> get_single_user(std::string_view id);
asio::awaitable<ServiceResult> delete_user(std::string_view id);
asio::awaitable<ServiceResult> change_password(const ChangePasswordRequest& data);

}  // namespace vk::service
