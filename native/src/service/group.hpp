#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "service/records.hpp"
#include "service/service_result.hpp"

// Groups and the groups of a user.
// Each operation runs in a command task on the runtime's workers; text views stay valid
// until the operation's awaitable has completed.
namespace vk::service {

asio::awaitable<ServiceResult> get_list_group();
asio::awaitable<ServiceResult> create_group(const CreateGroupRequest& data);
asio::awaitable<ServiceResult> update_group(std::string_view id, const CreateGroupRequest& data);
asio::awaitable<ServiceResult> get_single_group(std::string_view id);
asio::awaitable<ServiceResult> delete_group_with_id(std::string_view id);
asio::awaitable<ServiceResult> get_list_group_by_user(std::string_view id);

}  // namespace vk::service
