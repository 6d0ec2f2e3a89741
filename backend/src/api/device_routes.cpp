#include "api/handlers.hpp"
#include "store/device_groups.hpp"
#include "store/devices.hpp"

namespace vk::api {
namespace {

Expected<DeviceRecord, http::Reply> device_from(const Call& call) {
  auto read = read_record(call, read_device);
  if (!read) {
    return read;
  }
  auto device = std::move(read).value();
  if (device.unique_id.empty()) {
    return http::error(400, "field `uniqueId` must not be empty");
  }
  if (device.group_id) {
    if (const auto unknown = store::first_unknown_group(call.db, *device.group_id)) {
      return http::error(400,
                         "field `group_id` names the unknown group " + std::to_string(*unknown));
    }
  }
  return device;
}

// Devices a piece of the whole list holds: about 150 KiB of text.
constexpr std::size_t kListBatch = 256;

// The whole list past its first batch, read a batch at a time in unique-ID order.
class DeviceList final : public http::Pieces {
 public:
  DeviceList(std::string first, std::optional<std::string> after)
      : first_(std::move(first)), after_(std::move(after)) {}

  bool next(db::Connection& db, std::string& out) override {
    if (!first_.empty()) {
      out += first_;
      first_.clear();
      first_.shrink_to_fit();
      return true;
    }
    if (done_) {
      return false;
    }
    if (store::append_devices_after(db, after_, kListBatch, out) < kListBatch) {
      out += ']';
      done_ = true;
    }
    return true;
  }

 private:
  std::string first_;
  std::optional<std::string> after_;
  bool done_ = false;
};

// The search of the paged list and its count: any part of a unique ID, or nothing.
struct Search {
  std::optional<std::string> part;
  std::optional<http::Reply> refusal;
};

Search search_of(const http::Target& target) {
  Search search;
  if (const std::string* part = target.find("uniqueId")) {
    // No unique ID holds a control character; a NUL would even end the pattern early and
    // match every device.
    search.refusal = refuse_unique_id(*part);
    search.part = *part;
  }
  return search;
}

// page and limit of the paged list, or the 400 reply that refuses them.
struct Paging {
  std::int64_t page = 1;
  std::int64_t limit = 10;
  std::optional<http::Reply> refusal;
};

Paging paging_of(const http::Target& target) {
  Paging paging;
  if (const std::string* page = target.find("page")) {
    const auto value = parse_int32(*page);
    if (!value || *value < 1) {
      paging.refusal = http::error(400, "page must be a whole number from 1 up");
      return paging;
    }
    paging.page = *value;
  }
  if (const std::string* limit = target.find("limit")) {
    const auto value = parse_int32(*limit);
    if (!value || *value < 1 || *value > 100) {
      paging.refusal = http::error(400, "limit must be a whole number from 1 to 100");
      return paging;
    }
    paging.limit = *value;
  }
  return paging;
}

}  // namespace

http::Reply get_devices(Call& call) {
  const std::string* wanted = call.target.find("uniqueId");
  if (wanted == nullptr) {
    // A list of one batch goes whole; a longer one in pieces, from its first batch on.
    std::string text = "[";
    std::optional<std::string> after;
    if (store::append_devices_after(call.db, after, kListBatch, text) < kListBatch) {
      text += ']';
      return http::ok_text(std::move(text));
    }
    return http::ok_pieces(std::make_shared<DeviceList>(std::move(text), std::move(after)));
  }
  if (auto refusal = refuse_unique_id(*wanted)) {
    return *refusal;
  }
  nlohmann::json found = nlohmann::json::array();
  if (auto device = store::find_device(call.db, *wanted)) {
    found.push_back(std::move(*device));
  }
  return http::ok(std::move(found));
}

http::Reply create_device(Call& call) {
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  auto read = device_from(call);
  if (!read) {
    return read.error();
  }
  const auto& device = read.value();
  if (store::find_device_id(call.db, device.unique_id)) {
    return http::error(409, "a device with this unique ID exists already");
  }
  if (const std::int32_t limit = call.caller->device_limit;
      limit > 0 && store::count_devices(call.db, std::nullopt) >= limit) {
    return http::error(403, "this account may add a device only while there are fewer than " +
                                std::to_string(limit));
  }
  store::insert_device(call.db, device);
  auto created = store::find_device(call.db, device.unique_id);
  transaction.commit();
  return http::ok(std::move(*created), 201);
}

http::Reply update_device(Call& call) {
  const std::string& unique_id = call.params.at(0);
  if (auto refusal = refuse_unique_id(unique_id)) {
    return *refusal;
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  auto read = device_from(call);
  if (!read) {
    return read.error();
  }
  const auto& device = read.value();
  if (device.unique_id != unique_id && store::find_device_id(call.db, device.unique_id)) {
    return http::error(409, "a device with this unique ID exists already");
  }
  if (!store::update_device(call.db, unique_id, device)) {
    return http::error(404, "no device has this unique ID");
  }
  auto updated = store::find_device(call.db, device.unique_id);
  transaction.commit();
  return http::ok(std::move(*updated));
}

http::Reply delete_device(Call& call) {
  const std::string& unique_id = call.params.at(0);
  if (auto refusal = refuse_unique_id(unique_id)) {
    return *refusal;
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  if (!store::delete_device(call.db, unique_id)) {
    return http::error(404, "no device has this unique ID");
  }
  transaction.commit();
  return http::ok(nlohmann::json{{"message", "device deleted"}, {"uniqueId", unique_id}});
}

http::Reply get_last_positions(Call& call) {
  return http::ok(store::last_positions(call.db));
}

http::Reply get_device_page(Call& call) {
  const Paging paging = paging_of(call.target);
  if (paging.refusal) {
    return *paging.refusal;
  }
  const Search search = search_of(call.target);
  if (search.refusal) {
    return *search.refusal;
  }
  return http::ok_text(store::list_device_page(call.db, search.part, paging.page, paging.limit));
}

http::Reply count_devices(Call& call) {
  const Search search = search_of(call.target);
  if (search.refusal) {
    return *search.refusal;
  }
  return http::ok(nlohmann::json{{"count", store::count_devices(call.db, search.part)}});
}

}  // namespace vk::api
