/*
 * Stores a device's data records in device_data and keeps its latest data and receive time on the
 * devices row, then reads the history back a page at a time as JSON text. Records carry recv_ms in
 * milliseconds, and recv_text turns that into the instant text written both to the devices row and
 * to each page entry. Inserting a record and making it the latest are separate calls, so a caller
 * wanting both makes both.
 */
#include "store/device_data.hpp"

#include "base/json_string.hpp"
#include "store/stored_json.hpp"
#include "util/instant.hpp"

namespace vk::store {
namespace {

std::string recv_text(std::int64_t recv_ms) {
  std::int64_t seconds = recv_ms / 1000;
  // Floor division keeps the fraction non-negative: -1500 ms gives -1 s and -500, then -2 s and
  // 500 ms, which is still -1.5 s.
  std::int64_t millis = recv_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  // The fraction goes in as nanoseconds, at most 999,000,000, which fits the int32.
  return format_instant(Instant{seconds, static_cast<std::int32_t>(millis * 1'000'000)});
}

}  // namespace

void insert_data_record(db::Connection& db, std::int64_t device_id, const DataRecord& record) {
  db.prepare(
        "INSERT INTO device_data(device_id, recv_ms, name, properties, middlewares, attributes)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, device_id)
      .bind(2, record.recv_ms)
      .bind(3, record.name)
      .bind(4, record.properties.dump())
      .bind(5, record.middlewares.dump())
      .bind(6, record.attributes.dump())
      .run();
}

void set_latest_data(db::Connection& db, std::int64_t device_id, const DataRecord& record) {
  // Only the properties become the latest data; the middlewares and attributes stay in the history
  // row alone.
  db.prepare("UPDATE devices SET latest_data = ?2, recv_server_time = ?3 WHERE id = ?1")
      .bind(1, device_id)
      .bind(2, record.properties.dump())
      .bind(3, recv_text(record.recv_ms))
      .run();
}

std::string data_page(db::Connection& db, std::int64_t device_id, std::string_view unique_id,
                      std::int64_t page) {
  // Stored text that is not valid JSON comes back as the same fallback that append_stored is
  // given.
  auto query = db.prepare(
      "SELECT recv_ms, name,"
      " coalesce(CASE WHEN json_valid(properties) THEN properties END, '{}'),"
      " coalesce(CASE WHEN json_valid(middlewares) THEN middlewares END, '[]'),"
      " coalesce(CASE WHEN json_valid(attributes) THEN attributes END, '{}')"
      " FROM device_data"
      " WHERE device_id = ?1 ORDER BY recv_ms DESC, id DESC LIMIT ?2 OFFSET ?3");
  // Pages count from 1: page 3 skips 200 records.
  query.bind(1, device_id).bind(2, kDataPageSize).bind(3, (page - 1) * kDataPageSize);
  std::string quoted_id;
  // The device's ID is quoted once and reused for every row.
  json_string::append(quoted_id, unique_id);
  // Members are written in ascending key order.
  return json_array(query, [&quoted_id](std::string& out, const db::Statement& row) {
    out += R"({"attributes":)";
    append_stored(out, row.text_view(4), "{}");
    out += R"(,"device_unique_id":)";
    out += quoted_id;
    out += R"(,"middlewares":)";
    append_stored(out, row.text_view(3), "[]");
    out += R"(,"name":)";
    json_string::append(out, row.text_view(1));
    out += R"(,"properties":)";
    append_stored(out, row.text_view(2), "{}");
    out += R"(,"recvServerTime":)";
    json_string::append(out, recv_text(row.int64(0)));
    out += '}';
  });
}

std::int64_t count_data(db::Connection& db, std::int64_t device_id) {
  auto query = db.prepare("SELECT count(*) FROM device_data WHERE device_id = ?1");
  query.bind(1, device_id);
  // count(*) always yields one row, so the step result needs no check.
  query.step();
  return query.int64(0);
}

}  // namespace vk::store
