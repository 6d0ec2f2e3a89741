#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "service/date_time.hpp"

// The request records that commands take as structured arguments. Field names are the
// backend's JSON keys exactly; fields are declared in the order of the array form and of
// the written JSON. std::optional marks an optional field, every other field is required.
namespace vk {

using TextMap = std::map<std::string, std::string>;

struct LoginRequest {
  static constexpr std::string_view kName = "LoginRequest";
  std::string email;
  std::string password;
};

struct SetCredentialsRequest {
  static constexpr std::string_view kName = "SetCredentialsRequest";
  std::string email;
  std::string password;
  std::string token;
};

struct ChangePasswordRequest {
  static constexpr std::string_view kName = "ChangePasswordRequest";
  std::string username;
  std::string old_password;
  std::string new_password;
};

struct CreateGroupRequest {
  static constexpr std::string_view kName = "CreateGroupRequest";
  std::string name;
  nlohmann::json attributes;  // required, and null is a value of its own
};

struct SearchDataDevice {
  static constexpr std::string_view kName = "SearchDataDevice";
  std::optional<std::string> device_unique_id;
};

struct UserRequest {
  static constexpr std::string_view kName = "UserRequest";
  std::string name;
  std::string email;
  std::optional<std::string> phone;
  std::optional<bool> readonly;
  std::optional<bool> administrator;
  std::string map;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::int32_t> zoom;
  std::string password;
  std::optional<bool> twelveHourFormat;
  std::optional<std::string> coordinateFormat;
  std::optional<bool> disabled;
  std::optional<DateTime> expirationTime;
  std::optional<std::int32_t> deviceLimit;
  std::optional<std::int32_t> userLimit;
  std::optional<bool> deviceReadOnly;
  std::optional<bool> limitCommands;
  std::optional<bool> fixedEmail;
  std::optional<std::string> poiLayer;
  std::optional<TextMap> attributes;
};

struct DeviceType {
  static constexpr std::string_view kName = "DeviceType";
  std::string name;
  std::string uniqueId;
  std::string status;
  bool disabled = false;
  DateTime lastUpdate;
  std::string phone;
  std::string model;
  std::string contact;
  std::string category;
  std::optional<DateTime> registrationDate;
  std::optional<nlohmann::json> attributes;
  std::optional<std::vector<std::string>> middlewares;
  std::optional<std::vector<std::int32_t>> group_id;
};

// Reads a record from a JSON object (by field name, members in ascending key order,
// unknown members skipped unread) or a JSON array (by position). The failure text is the
// reason a command's argument error carries.
template <class Record>
Expected<Record> read_record(const nlohmann::json& value);

// The record as compact JSON: every field in declaration order, absent ones as null.
// Offered for every record but SetCredentialsRequest.
template <class Record>
std::string write_record(const Record& record);

}  // namespace vk
