/*
 * Turns a parsed request body into one of five typed records. Each reader pulls its members
 * through one FieldReader in a fixed order, then finish checks that reader's single error text and
 * answers either a Failure carrying it or the filled record. Reads after a failure still run and
 * fill defaults, so the record is built whole but dropped, and the error names the first failing
 * member in read order.
 */
#include "model/records.hpp"

namespace vk {
namespace {

// The record is moved in only to be returned when the reader saw no error; otherwise it is
// discarded and the Failure carries the reader's text unchanged.
template <typename T>
Expected<T> finish(const FieldReader& reader, T record) {
  if (reader.error()) {
    return Failure{*reader.error()};
  }
  return record;
}

}  // namespace

Expected<LoginRecord> read_login(const nlohmann::json& body) {
  FieldReader in(body);
  LoginRecord record;
  // Both texts are only compared, so they take no size limit, and email is read with text rather
  // than identifier.
  record.email = in.text("email");
  record.password = in.text("password");
  return finish(in, std::move(record));
}

Expected<ChangePasswordRecord> read_change_password(const nlohmann::json& body) {
  FieldReader in(body);
  ChangePasswordRecord record;
  record.username = in.text("username");
  record.old_password = in.text("old_password");
  record.new_password = in.text("new_password");
  return finish(in, std::move(record));
}

Expected<GroupRecord> read_group(const nlohmann::json& body) {
  FieldReader in(body);
  GroupRecord record;
  record.name = in.text("name", kMaxTextBytes);
  // Unlike read_device, attributes here goes through value, where a null counts as present; its
  // compact JSON must fit kMaxAttributesBytes.
  record.attributes = in.value("attributes", kMaxAttributesBytes);
  return finish(in, std::move(record));
}

Expected<UserRecord> read_user(const nlohmann::json& body) {
  FieldReader in(body);
  UserRecord r;
  r.name = in.text("name", kMaxTextBytes);
  // Unlike in read_login, email is an identifier here, since it names the account in request paths
  // and queries.
  r.email = in.identifier("email");
  r.phone = in.optional_text("phone", kMaxTextBytes);
  r.readonly = in.optional_boolean("readonly");
  r.administrator = in.optional_boolean("administrator");
  r.map = in.text("map", kMaxTextBytes);
  r.latitude = in.optional_number("latitude");
  r.longitude = in.optional_number("longitude");
  r.zoom = in.optional_int32("zoom");
  // No size limit, as the password is only compared; per UserRecord an empty one keeps the stored
  // password.
  r.password = in.text("password");
  r.twelve_hour_format = in.optional_boolean("twelveHourFormat");
  r.coordinate_format = in.optional_text("coordinateFormat", kMaxTextBytes);
  r.disabled = in.optional_boolean("disabled");
  r.expiration_time = in.optional_instant("expirationTime");
  r.device_limit = in.optional_int32("deviceLimit");
  r.user_limit = in.optional_int32("userLimit");
  r.device_read_only = in.optional_boolean("deviceReadOnly");
  r.limit_commands = in.optional_boolean("limitCommands");
  r.fixed_email = in.optional_boolean("fixedEmail");
  r.poi_layer = in.optional_text("poiLayer", kMaxTextBytes);
  r.attributes = in.optional_text_map("attributes", kMaxAttributesBytes);
  return finish(in, std::move(r));
}

Expected<DeviceRecord> read_device(const nlohmann::json& body) {
  FieldReader in(body);
  DeviceRecord r;
  r.name = in.text("name", kMaxTextBytes);
  r.unique_id = in.identifier("uniqueId");
  r.status = in.text("status", kMaxTextBytes);
  r.disabled = in.boolean("disabled");
  r.last_update = in.instant("lastUpdate");
  r.phone = in.text("phone", kMaxTextBytes);
  r.model = in.text("model", kMaxTextBytes);
  r.contact = in.text("contact", kMaxTextBytes);
  r.category = in.text("category", kMaxTextBytes);
  r.registration_date = in.optional_instant("registrationDate");
  // A null and a missing member both leave attributes empty here, unlike read_group.
  r.attributes = in.optional_value("attributes", kMaxAttributesBytes);
  // Up to kMaxListEntries middleware names, each within kMaxTextBytes.
  r.middlewares = in.optional_text_list("middlewares", kMaxListEntries, kMaxTextBytes);
  r.group_id = in.optional_int32_list("group_id", kMaxListEntries);
  return finish(in, std::move(r));
}

}  // namespace vk
