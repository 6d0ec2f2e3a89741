/*
 * Declares, at compile time, the table of commands the page may call. Each row names a command,
 * lists its argument keys in reading order, says whether it runs in place or as a task, and points
 * to a run function instantiated from the body and its argument kinds. in_place and task build the
 * rows through argument_keys, which pads the keys to the table's fixed width. find_command scans
 * the table by exact name. The four session wrappers turn plain service values into ServiceResult,
 * so every body returns the same reply form.
 */
#include "main/command_table.hpp"

#include <algorithm>

#include "main/command_task.hpp"
#include "main/host_commands.hpp"
#include "main/location.hpp"
#include "service/device.hpp"
#include "service/group.hpp"
#include "service/login.hpp"
#include "service/middleware.hpp"
#include "service/services.hpp"
#include "service/user.hpp"

namespace vk {
namespace {

using TextView = Arg<ArgumentKind::TextView>;
using OwnedText = Arg<ArgumentKind::OwnedText>;
using OptionalInt32 = Arg<ArgumentKind::OptionalInt32>;
template <class R>
using Record = Arg<ArgumentKind::Record, R>;
template <class R>
using OptionalRecord = Arg<ArgumentKind::OptionalRecord, R>;
using CallingWindow = Arg<ArgumentKind::CallingWindow>;

// The session commands answer plain values; these give them the reply form.
ServiceResult set_credentials(const SetCredentialsRequest& data) {
  // Goes through nlohmann::json's converting constructor, so each services result type must be
  // convertible to JSON.
  return nlohmann::json(services::set_credentials(data));
}
ServiceResult check_credentials() {
  return nlohmann::json(services::check_credentials());
}
ServiceResult current_window() {
  return nlohmann::json(services::current_window());
}
ServiceResult set_window(std::string window) {
  return nlohmann::json(services::set_window(std::move(window)));
}

// Runs only at compile time: the throw makes a row with an empty key fail to compile, and the
// static_assert rejects more than three keys. Unused slots stay empty, e.g. {"id", "data"} becomes
// {"id", "data", ""} with argument_count 2.
template <std::size_t N>
consteval std::array<std::string_view, CommandRow::kMaxArguments> argument_keys(
    const std::array<std::string_view, N>& keys) {
  static_assert(N <= CommandRow::kMaxArguments);
  std::array<std::string_view, CommandRow::kMaxArguments> all{};
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i].empty()) {
      throw "every declared argument needs its key";
    }
    all[i] = keys[i];
  }
  return all;
}

// The keys array has one slot per argument kind, so a key list of the wrong length fails to
// compile. Too many keys do not convert, and too few leave an empty key that argument_keys
// rejects. Body, as a template argument, gives each row its own run function.
template <auto Body, class... Args>
consteval CommandRow in_place(std::string_view name,
                              std::array<std::string_view, sizeof...(Args)> keys) {
  return {name, CommandMode::InPlace, argument_keys(keys), sizeof...(Args),
          &run_in_place<Body, Args...>};
}

// Like in_place, but `run` points at spawn_command_task, which hands the whole call to a detached
// task on the workers.
template <auto Operation, class... Args>
consteval CommandRow task(std::string_view name,
                          std::array<std::string_view, sizeof...(Args)> keys) {
  return {name, CommandMode::Task, argument_keys(keys), sizeof...(Args),
          &spawn_command_task<Operation, Args...>};
}

namespace op = service;

// close_splashscreen declares the key "window" although its CallingWindow argument reads
// call.window and never looks at the arguments; the key only fills the slot that argument_keys
// requires.
constexpr CommandRow kCommands[] = {
    in_place<&host::greet, TextView>("greet", {"name"}),
    in_place<&set_credentials, Record<SetCredentialsRequest>>("set_credentials", {"data"}),
    in_place<&check_credentials>("check_credentials", {}),
    in_place<&current_window>("current_window", {}),
    in_place<&set_window, OwnedText>("set_window", {"window"}),
    in_place<&host::close_splashscreen, CallingWindow>("close_splashscreen", {"window"}),
    task<&host::get_location>("get_location", {}),
    task<&op::login_process, Record<LoginRequest>>("login_process", {"data"}),
    task<&op::get_list_middleware>("get_list_middleware", {}),
    task<&op::get_list_user>("get_list_user", {}),
    task<&op::create_user, Record<UserRequest>>("create_user", {"data"}),
    task<&op::update_user, TextView, Record<UserRequest>>("update_user", {"id", "data"}),
    task<&op::get_single_user, TextView>("get_single_user", {"id"}),
    task<&op::delete_user, TextView>("delete_user", {"id"}),
    task<&op::change_password, Record<ChangePasswordRequest>>("change_password", {"data"}),
    task<&op::get_list_device_v2, OptionalInt32, OptionalInt32, OptionalRecord<SearchDataDevice>>(
        "get_list_device_v2", {"page", "limit", "search"}),
    task<&op::get_list_group>("get_list_group", {}),
    task<&op::create_group, Record<CreateGroupRequest>>("create_group", {"data"}),
    task<&op::update_group, TextView, Record<CreateGroupRequest>>("update_group", {"id", "data"}),
    task<&op::get_single_group, TextView>("get_single_group", {"id"}),
    task<&op::delete_group_with_id, TextView>("delete_group_with_id", {"id"}),
    task<&op::get_list_group_by_user, TextView>("get_list_group_by_user", {"id"}),
    task<&op::get_list_device>("get_list_device", {}),
    task<&op::get_single_device, TextView>("get_single_device", {"id"}),
    task<&op::create_device, Record<DeviceType>>("create_device", {"data"}),
    task<&op::update_device, OwnedText, Record<DeviceType>>("update_device", {"uniqueId", "data"}),
    task<&op::delete_device, TextView>("delete_device", {"id"}),
    task<&op::get_latest_device_data>("get_latest_device_data", {}),
    task<&op::get_single_latest_data, TextView, OptionalInt32>("get_single_latest_data",
                                                               {"uniqueId", "page"}),
    task<&op::get_count_devices_data, TextView>("get_count_devices_data", {"uniqueId"}),
};

// Pins the row count to the 30 stated beside command_table's declaration, so adding or removing a
// row means changing both.
static_assert(std::size(kCommands) == 30);

}  // namespace

std::span<const CommandRow> command_table() {
  return kCommands;
}

// Linear scan over the rows in order; the first row with an equal name wins, so a second row with
// the same name would never be found.
const CommandRow* find_command(std::string_view name) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [&](const CommandRow& row) { return row.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

}  // namespace vk
