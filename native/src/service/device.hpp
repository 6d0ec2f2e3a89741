#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "service/records.hpp"
#include "service/service_result.hpp"

// Devices, the paged device list with its count, and device data.
// Each operation runs in a command task on the runtime's workers; text views stay valid
// until the operation's awaitable has completed.
namespace vk::service {

// {"count": <count reply>, "data": <list reply>}
asio::awaitable<ServiceResult> get_list_device_v2(std::optional<std::int32_t> page,
                                                  std::optional<std::int32_t> limit,
                                                  std::optional<SearchDataDevice> search);
asio::awaitable<ServiceResult> get_list_device();
asio::awaitable<ServiceResult> get_single_device(std::string_view id);
asio::awaitable<ServiceResult> create_device(const DeviceType& data);
asio::awaitable<ServiceResult> update_device(std::string uniqueId, const DeviceType& data);
asio::awaitable<ServiceResult> delete_device(std::string_view id);
asio::awaitable<ServiceResult> get_latest_device_data();
asio::awaitable<ServiceResult> get_single_latest_data(std::string_view uniqueId,
                                                      std::optional<std::int32_t> page);
asio::awaitable<ServiceResult> get_count_devices_data(std::string_view uniqueId);

}  // namespace vk::service
