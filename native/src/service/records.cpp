/*
 * Holds one field table per record, plus the reader and writer that walk any table. read_record
 * accepts an object, matched by key, or an array, matched by position. Both start from a
 * value-initialised record, so an absent optional stays empty. write_record emits every row in
 * table order. Only the records instantiated at the end of this file have a reader or a writer.
 */
#include "service/records.hpp"

#include "service/record_fields.hpp"

namespace vk {
namespace {

using fields::field;

// The primary template is left undefined: reading or writing a record that has no specialisation
// does not compile.
template <class Record>
struct Table;

template <>
struct Table<LoginRequest> {
  using R = LoginRequest;
  // Row order is both the position order read_array uses and the output order of write_record, and
  // it follows the member declaration order.
  static constexpr std::array fields{field<&R::email>("email"), field<&R::password>("password")};
};

template <>
struct Table<SetCredentialsRequest> {
  using R = SetCredentialsRequest;
  static constexpr std::array fields{field<&R::email>("email"), field<&R::password>("password"),
                                     field<&R::token>("token")};
};

template <>
struct Table<ChangePasswordRequest> {
  using R = ChangePasswordRequest;
  static constexpr std::array fields{field<&R::username>("username"),
                                     field<&R::old_password>("old_password"),
                                     field<&R::new_password>("new_password")};
};

template <>
struct Table<CreateGroupRequest> {
  using R = CreateGroupRequest;
  static constexpr std::array fields{field<&R::name>("name"), field<&R::attributes>("attributes")};
};

template <>
struct Table<SearchDataDevice> {
  using R = SearchDataDevice;
  static constexpr std::array fields{field<&R::device_unique_id>("device_unique_id")};
};

template <>
struct Table<UserRequest> {
  using R = UserRequest;
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::email>("email"),
      field<&R::phone>("phone"),
      field<&R::readonly>("readonly"),
      field<&R::administrator>("administrator"),
      field<&R::map>("map"),
      field<&R::latitude>("latitude"),
      field<&R::longitude>("longitude"),
      field<&R::zoom>("zoom"),
      field<&R::password>("password"),
      field<&R::twelveHourFormat>("twelveHourFormat"),
      field<&R::coordinateFormat>("coordinateFormat"),
      field<&R::disabled>("disabled"),
      field<&R::expirationTime>("expirationTime"),
      field<&R::deviceLimit>("deviceLimit"),
      field<&R::userLimit>("userLimit"),
      field<&R::deviceReadOnly>("deviceReadOnly"),
      field<&R::limitCommands>("limitCommands"),
      field<&R::fixedEmail>("fixedEmail"),
      field<&R::poiLayer>("poiLayer"),
      field<&R::attributes>("attributes"),
  };
};

template <>
struct Table<DeviceType> {
  using R = DeviceType;
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::uniqueId>("uniqueId"),
      field<&R::status>("status"),
      field<&R::disabled>("disabled"),
      field<&R::lastUpdate>("lastUpdate"),
      field<&R::phone>("phone"),
      field<&R::model>("model"),
      field<&R::contact>("contact"),
      field<&R::category>("category"),
      field<&R::registrationDate>("registrationDate"),
      field<&R::attributes>("attributes"),
      field<&R::middlewares>("middlewares"),
      field<&R::group_id>("group_id"),
  };
};

// DeviceType's 13 rows give "struct DeviceType with 13 elements"; a table with one row, such as
// SearchDataDevice's, says "element".
template <class Record>
std::string length_text(std::size_t field_count) {
  return "struct " + std::string(Record::kName) + " with " + std::to_string(field_count) +
         (field_count == 1 ? " element" : " elements");
}

template <class Record>
Expected<Record> read_object(const nlohmann::json::object_t& object) {
  constexpr auto& table = Table<Record>::fields;
  Record record{};
  // One flag per row records which keys were found. A key that matches no row is skipped without
  // being read.
  std::array<bool, table.size()> seen{};
  // std::map hands the members over in ascending byte order of their keys.
  for (const auto& [key, value] : object) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      // The match is exact bytes, so "Email" never matches "email". An object holds each key once,
      // so each row is read at most once.
      if (table[i].name == key) {
        if (auto read = table[i].read(value, record); !read) {
          return std::move(read).error();
        }
        seen[i] = true;
        break;
      }
    }
  }
  // Required rows are checked only after every present member has read cleanly. For LoginRequest,
  // {"email":1} fails on email's type, not on the missing password.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].required && !seen[i]) {
      return Failure{"missing field `" + std::string(table[i].name) + "`"};
    }
  }
  return record;
}

template <class Record>
Expected<Record> read_array(const nlohmann::json::array_t& array) {
  constexpr auto& table = Table<Record>::fields;
  Record record{};
  // Every row needs an element, optional rows included, and null fills an optional slot. For
  // SearchDataDevice, [] fails with "invalid length 0, expected struct SearchDataDevice with 1
  // element".
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i >= array.size()) {
      return Failure{"invalid length " + std::to_string(array.size()) + ", expected " +
                     length_text<Record>(table.size())};
    }
    if (auto read = table[i].read(array[i], record); !read) {
      return std::move(read).error();
    }
  }
  // Extra elements are reported only after all expected ones have read. ["a","b","c"] as a
  // LoginRequest gives "invalid length 3, expected fewer elements in array".
  if (array.size() > table.size()) {
    return Failure{"invalid length " + std::to_string(array.size()) +
                   ", expected fewer elements in array"};
  }
  return record;
}

}  // namespace

template <class Record>
Expected<Record> read_record(const nlohmann::json& value) {
  if (value.is_object()) {
    return read_object<Record>(value.get_ref<const nlohmann::json::object_t&>());
  }
  if (value.is_array()) {
    return read_array<Record>(value.get_ref<const nlohmann::json::array_t&>());
  }
  // Any other JSON, for example a string or null, fails with a text naming the struct it expected.
  return Failure{json::invalid_type(value, "struct " + std::string(Record::kName))};
}

template <class Record>
std::string write_record(const Record& record) {
  // The output has no whitespace: LoginRequest{"a","b"} writes {"email":"a","password":"b"}, and
  // each key is escaped just as a text value is.
  std::string out = "{";
  bool first = true;
  for (const auto& row : Table<Record>::fields) {
    if (!first) {
      out += ',';
    }
    first = false;
    json_string::append(out, row.name);
    out += ':';
    row.write(out, record);
  }
  out += '}';
  return out;
}

// These explicit instantiations are the only definitions callers link against, so every record
// used elsewhere must be listed here.
#define VK_RECORD(Record)                                                     \
  template Expected<Record> read_record<Record>(const nlohmann::json& value); \
  template std::string write_record<Record>(const Record& record);

VK_RECORD(LoginRequest)
// Only read: its password and token are stored, never sent or written anywhere.
template Expected<SetCredentialsRequest> read_record<SetCredentialsRequest>(
    const nlohmann::json& value);
VK_RECORD(ChangePasswordRequest)
VK_RECORD(CreateGroupRequest)
VK_RECORD(SearchDataDevice)
VK_RECORD(UserRequest)
VK_RECORD(DeviceType)

#undef VK_RECORD

}  // namespace vk
