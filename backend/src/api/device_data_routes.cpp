#include "api/handlers.hpp"
#include "store/device_data.hpp"
#include "store/devices.hpp"

namespace vk::api {

http::Reply get_device_data(Call& call) {
  const std::string& unique_id = call.params.at(0);
  if (auto refusal = refuse_unique_id(unique_id)) {
    return *refusal;
  }
  std::int64_t page = 1;
  if (const std::string* text = call.target.find("page")) {
    const auto value = parse_int32(*text);
    if (!value || *value < 1) {
      return http::error(400, "page must be a whole number from 1 up");
    }
    page = *value;
  }
  const auto device_id = store::find_device_id(call.db, unique_id);
  if (!device_id) {
    return http::error(404, "no device has this unique ID");
  }
  return http::ok_text(store::data_page(call.db, *device_id, unique_id, page));
}

http::Reply count_device_data(Call& call) {
  if (auto refusal = refuse_unique_id(call.params.at(0))) {
    return *refusal;
  }
  const auto device_id = store::find_device_id(call.db, call.params.at(0));
  if (!device_id) {
    return http::error(404, "no device has this unique ID");
  }
  return http::ok(nlohmann::json{{"count", store::count_data(call.db, *device_id)}});
}

}  // namespace vk::api
