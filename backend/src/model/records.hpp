/*
 * Declares the record each reader fills and the five readers over a parsed body. A std::optional
 * member stays empty when the body leaves that member out, matching the optional_ reads in
 * records.cpp; the plain members come from reads that always answer a value. The sizes of texts,
 * lists and attribute values were checked against model/limits.hpp before the record is returned.
 */
#pragma once
// The bodies the host sends, read with their types checked. Each reader answers the record or
// one error text.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "model/fields.hpp"
#include "util/instant.hpp"

namespace vk {

struct LoginRecord {
  std::string email;
  std::string password;
};

struct ChangePasswordRecord {
  std::string username;
  std::string old_password;
  std::string new_password;
};

// attributes may hold any JSON value, a null included, within kMaxAttributesBytes of compact JSON.
struct GroupRecord {
  std::string name;
  nlohmann::json attributes;
};

// email is at most kMaxIdentifierBytes, the other limited texts kMaxTextBytes each, and attributes
// a text map within kMaxAttributesBytes as compact JSON.
struct UserRecord {
  std::string name;
  std::string email;
  std::optional<std::string> phone;
  std::optional<bool> readonly;
  std::optional<bool> administrator;
  std::string map;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::int32_t> zoom;
  std::string password;  // empty on an update: keep the stored one
  std::optional<bool> twelve_hour_format;
  std::optional<std::string> coordinate_format;
  std::optional<bool> disabled;
  std::optional<Instant> expiration_time;
  std::optional<std::int32_t> device_limit;
  std::optional<std::int32_t> user_limit;
  std::optional<bool> device_read_only;
  std::optional<bool> limit_commands;
  std::optional<bool> fixed_email;
  std::optional<std::string> poi_layer;
  std::optional<TextMap> attributes;
};

// unique_id is an identifier within kMaxIdentifierBytes; middlewares and group_id hold at most
// kMaxListEntries entries each.
struct DeviceRecord {
  std::string name;
  std::string unique_id;
  std::string status;
  bool disabled = false;
  Instant last_update;
  std::string phone;
  std::string model;
  std::string contact;
  std::string category;
  std::optional<Instant> registration_date;
  std::optional<nlohmann::json> attributes;
  std::optional<std::vector<std::string>> middlewares;
  std::optional<std::vector<std::int32_t>> group_id;
};

// Each answers a Failure with the first error text met, or the record with every member read.
Expected<LoginRecord> read_login(const nlohmann::json& body);
Expected<ChangePasswordRecord> read_change_password(const nlohmann::json& body);
Expected<GroupRecord> read_group(const nlohmann::json& body);
Expected<UserRecord> read_user(const nlohmann::json& body);
Expected<DeviceRecord> read_device(const nlohmann::json& body);

}  // namespace vk
