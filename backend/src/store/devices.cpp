#include "store/devices.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/json_string.hpp"
#include "store/device_groups.hpp"
#include "store/middlewares.hpp"
#include "store/stored_json.hpp"
#include "util/instant.hpp"
#include "util/json_text.hpp"

namespace vk::store {
namespace {

// The stored JSON columns come back checked: a damaged text reads as its fallback, so the
// reply can take them as they stand once their depth is checked too.
constexpr const char* kDeviceColumns =
    "SELECT d.id, d.unique_id, d.name, d.status, d.disabled, d.last_update, d.phone, d.model,"
    " d.contact, d.category, d.registration_date,"
    " coalesce(CASE WHEN json_valid(d.attributes) THEN d.attributes END, '{}'),"
    " coalesce(CASE WHEN json_valid(d.middlewares) THEN d.middlewares END, '[]'),"
    " CASE WHEN json_valid(d.latest_data) THEN d.latest_data"
    "  WHEN d.latest_data IS NOT NULL THEN '{}' END,"
    " d.recv_server_time,"
    " (SELECT json_group_array(group_id) FROM (SELECT group_id FROM device_group_members m"
    "  WHERE m.device_id = d.id ORDER BY position))"
    " FROM devices d";

// One device as JSON text, its members in ascending key order.
void append_device(std::string& out, const db::Statement& row) {
  out += R"({"attributes":)";
  append_stored(out, row.text_view(11), "{}");
  out += R"(,"category":)";
  json_string::append(out, row.text_view(9));
  out += R"(,"contact":)";
  json_string::append(out, row.text_view(8));
  out += R"(,"disabled":)";
  out += row.int64(4) != 0 ? "true" : "false";
  out += R"(,"group_id":)";
  out += row.text_view(15);
  out += R"(,"id":)";
  json_text::append_integer(out, row.int64(0));
  out += R"(,"lastUpdate":)";
  json_string::append(out, row.text_view(5));
  // A device that never reported has neither member, so the page places no marker for it.
  if (!row.is_null(13)) {
    out += R"(,"latestData":)";
    append_stored(out, row.text_view(13), "{}");
  }
  out += R"(,"middlewares":)";
  append_stored(out, row.text_view(12), "[]");
  out += R"(,"model":)";
  json_string::append(out, row.text_view(7));
  out += R"(,"name":)";
  json_string::append(out, row.text_view(2));
  out += R"(,"phone":)";
  json_string::append(out, row.text_view(6));
  if (!row.is_null(14)) {
    out += R"(,"recvServerTime":)";
    json_string::append(out, row.text_view(14));
  }
  out += R"(,"registrationDate":)";
  if (row.is_null(10)) {
    out += "null";
  } else {
    json_string::append(out, row.text_view(10));
  }
  out += R"(,"status":)";
  json_string::append(out, row.text_view(3));
  out += R"(,"uniqueId":)";
  json_string::append(out, row.text_view(1));
  out += '}';
}

std::optional<std::string> json_text(const std::optional<nlohmann::json>& value) {
  if (!value) {
    return std::nullopt;
  }
  return value->dump();
}

std::optional<std::string> list_text(const std::optional<std::vector<std::string>>& value) {
  if (!value) {
    return std::nullopt;
  }
  return nlohmann::json(*value).dump();
}

// The device's own columns as parameters ?2 to ?13; ?1 is left to the caller.
void bind_fields(db::Statement& statement, const DeviceRecord& d) {
  statement.bind(2, d.unique_id)
      .bind(3, d.name)
      .bind(4, d.status)
      .bind(5, d.disabled)
      .bind(6, format_instant(d.last_update))
      .bind(7, d.phone)
      .bind(8, d.model)
      .bind(9, d.contact)
      .bind(10, d.category)
      .bind(11, d.registration_date ? std::optional(format_instant(*d.registration_date))
                                    : std::nullopt)
      .bind(12, json_text(d.attributes))
      .bind(13, list_text(d.middlewares));
}

void finish_write(db::Connection& db, std::int64_t id, const DeviceRecord& d) {
  if (d.group_id) {
    replace_device_groups(db, id, *d.group_id);
  }
  remember_middlewares(db, d.middlewares);
}

// Every kAnchorStep-th unique ID in the devices' order, as of one mark of that order: a deep
// page then starts its walk of the index at the nearest of them instead of at the first ID.
constexpr std::int64_t kAnchorStep = 512;

struct Anchors {
  std::int64_t mark = 0;
  std::vector<std::string> ids;  // ids[i] is the unique ID at offset i * kAnchorStep
};

std::mutex anchors_mutex;
std::shared_ptr<const Anchors> anchors;  // the last read, of whichever database asked

std::shared_ptr<const Anchors> anchors_at(db::Connection& db, std::int64_t mark) {
  {
    std::lock_guard lock(anchors_mutex);
    if (anchors && anchors->mark == mark) {
      return anchors;
    }
  }
  auto read = std::make_shared<Anchors>();
  read->mark = mark;
  auto query = db.prepare("SELECT unique_id FROM devices ORDER BY unique_id");
  for (std::int64_t offset = 0; query.step(); ++offset) {
    if (offset % kAnchorStep == 0) {
      read->ids.push_back(query.text(0));
    }
  }
  std::lock_guard lock(anchors_mutex);
  anchors = read;
  return read;
}

}  // namespace

std::string contains_pattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') {
      pattern += '\\';
    }
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

std::int64_t insert_device(db::Connection& db, const DeviceRecord& d) {
  auto insert = db.prepare(
      "INSERT INTO devices(unique_id, name, status, disabled, last_update, phone, model, contact,"
      " category, registration_date, attributes, middlewares)"
      " VALUES (?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  bind_fields(insert, d);
  insert.run();
  const std::int64_t id = db.last_insert_id();
  finish_write(db, id, d);
  return id;
}

bool update_device(db::Connection& db, std::string_view unique_id, const DeviceRecord& d) {
  const auto id = find_device_id(db, unique_id);
  if (!id) {
    return false;
  }
  auto update = db.prepare(
      "UPDATE devices SET unique_id = ?2, name = ?3, status = ?4, disabled = ?5,"
      " last_update = ?6, phone = ?7, model = ?8, contact = ?9, category = ?10,"
      " registration_date = coalesce(?11, registration_date),"
      " attributes = coalesce(?12, attributes), middlewares = coalesce(?13, middlewares)"
      " WHERE id = ?1");
  update.bind(1, *id);
  bind_fields(update, d);
  update.run();
  finish_write(db, *id, d);
  return true;
}

bool delete_device(db::Connection& db, std::string_view unique_id) {
  db.prepare("DELETE FROM devices WHERE unique_id = ?1").bind(1, unique_id).run();
  return db.changes() > 0;
}

std::optional<std::int64_t> find_device_id(db::Connection& db, std::string_view unique_id) {
  auto query = db.prepare("SELECT id FROM devices WHERE unique_id = ?1");
  query.bind(1, unique_id);
  if (!query.step()) {
    return std::nullopt;
  }
  return query.int64(0);
}

std::optional<nlohmann::json> find_device(db::Connection& db, std::string_view unique_id) {
  auto query = db.prepare(std::string(kDeviceColumns) + " WHERE d.unique_id = ?1");
  query.bind(1, unique_id);
  if (!query.step()) {
    return std::nullopt;
  }
  std::string text;
  append_device(text, query);
  return nlohmann::json::parse(text);
}

std::string list_devices(db::Connection& db) {
  // The last list's size, with some room: fleets change little from one call to the next.
  static std::atomic<std::size_t> last_size{0};
  auto query = db.prepare(std::string(kDeviceColumns) + " ORDER BY d.unique_id");
  const std::size_t expected = last_size.load(std::memory_order_relaxed);
  std::string text = json_array(query, append_device, expected + expected / 16);
  last_size.store(text.size(), std::memory_order_relaxed);
  return text;
}

std::size_t append_devices_after(db::Connection& db, std::optional<std::string>& after,
                                 std::size_t limit, std::string& out) {
  // Two texts rather than "?1 IS NULL OR ...", which would keep SQLite from the index.
  auto query = db.prepare(std::string(kDeviceColumns) + (after ? " WHERE d.unique_id > ?1" : "") +
                          " ORDER BY d.unique_id LIMIT ?2");
  if (after) {
    query.bind(1, *after);
  }
  query.bind(2, static_cast<std::int64_t>(limit));
  std::size_t appended = 0;
  while (query.step()) {
    if (after) {
      out += ',';
    }
    append_device(out, query);
    after = query.text(1);
    ++appended;
  }
  return appended;
}

std::string list_device_page(db::Connection& db, const std::optional<std::string>& part,
                             std::int64_t page, std::int64_t limit) {
  // The page's ids come from the narrow unique-ID index alone, so a deep offset skips index
  // entries instead of whole rows; only the page's own rows are then read.
  const std::int64_t offset = (page - 1) * limit;
  if (!part && offset >= kAnchorStep) {
    // The anchors and the page come from one snapshot, so a change in between cannot shift it.
    db::Transaction snapshot(db, db::Transaction::Kind::Read);
    std::int64_t mark = 0;
    {
      auto read = db.prepare("SELECT mark FROM device_order WHERE only = 1");
      mark = read.step() ? read.int64(0) : 0;
    }
    const auto found = anchors_at(db, mark);
    const auto index = static_cast<std::size_t>(offset / kAnchorStep);
    if (index >= found->ids.size()) {
      return "[]";
    }
    auto query = db.prepare(std::string(kDeviceColumns) +
                            " WHERE d.id IN (SELECT id FROM devices WHERE unique_id >= ?3"
                            " ORDER BY unique_id LIMIT ?1 OFFSET ?2) ORDER BY d.unique_id");
    query.bind(1, limit)
        .bind(2, offset - static_cast<std::int64_t>(index) * kAnchorStep)
        .bind(3, found->ids[index]);
    std::string text = json_array(query, append_device);
    snapshot.commit();
    return text;
  }
  const std::string sql = std::string(kDeviceColumns) + " WHERE d.id IN (SELECT id FROM devices" +
                          (part ? " WHERE unique_id LIKE ?3 ESCAPE '\\'" : "") +
                          " ORDER BY unique_id LIMIT ?1 OFFSET ?2) ORDER BY d.unique_id";
  auto query = db.prepare(sql);
  query.bind(1, limit).bind(2, offset);
  if (part) {
    query.bind(3, contains_pattern(*part));
  }
  return json_array(query, append_device);
}

std::int64_t count_devices(db::Connection& db, const std::optional<std::string>& part) {
  if (!part) {
    auto query = db.prepare("SELECT count FROM device_total WHERE only = 1");
    return query.step() ? query.int64(0) : 0;
  }
  auto query = db.prepare("SELECT count(*) FROM devices WHERE unique_id LIKE ?1 ESCAPE '\\'");
  query.bind(1, contains_pattern(*part));
  query.step();
  return query.int64(0);
}

nlohmann::json last_positions(db::Connection& db) {
  auto query = db.prepare(
      "SELECT unique_id, name, latest_data, recv_server_time FROM devices"
      " WHERE latest_data IS NOT NULL ORDER BY unique_id");
  nlohmann::json positions = nlohmann::json::array();
  while (query.step()) {
    nlohmann::json entry{{"uniqueId", query.text(0)},
                         {"name", query.text(1)},
                         {"latestData", stored_json(query.optional_text(2))}};
    if (!query.is_null(3)) {
      entry["recvServerTime"] = query.text(3);
    }
    positions.push_back(std::move(entry));
  }
  return positions;
}

}  // namespace vk::store
