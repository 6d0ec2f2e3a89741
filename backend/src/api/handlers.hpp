#pragma once
// The route handlers, one file per resource.
#include "api/context.hpp"

namespace vk::api {

boost::asio::awaitable<http::Reply> sign_in(PasswordCall& call);
// The sign-in answers the same six members whatever happened.
http::Reply sign_in_refusal(int status, const std::string& message);

http::Reply get_users(Call& call);  // the list, or one account with "userId"
http::Reply create_user(Call& call);
http::Reply update_user(Call& call);
http::Reply delete_user(Call& call);
boost::asio::awaitable<http::Reply> change_password(PasswordCall& call);

http::Reply get_groups(Call& call);  // the list, or one group with "userId" (a group's id)
http::Reply create_group(Call& call);
http::Reply update_group(Call& call);
http::Reply delete_group(Call& call);
http::Reply get_groups_of_user(Call& call);

http::Reply get_devices(Call& call);  // the list, or one device with "uniqueId"
http::Reply create_device(Call& call);
http::Reply update_device(Call& call);
http::Reply delete_device(Call& call);
http::Reply get_last_positions(Call& call);
http::Reply get_device_page(Call& call);
http::Reply count_devices(Call& call);

http::Reply get_device_data(Call& call);
http::Reply count_device_data(Call& call);

http::Reply get_middlewares(Call& call);

}  // namespace vk::api
