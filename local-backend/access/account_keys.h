#pragma once
// Accounts kept apart where their objects live. An account's objects are
// keyed under its address, which is checked at sign-in and escaped in keys,
// so that no address names another account's folder or a folder of its own
// inside another one.

#include <string>
#include <string_view>

namespace localbackend {

// An address the backend signs in: one "@" with text on both sides, at most
// 320 bytes, and none of the characters that separate parts of a key or an
// address (slash, backslash, percent, "?", "#"), spaces, double quotes,
// angle brackets or control characters.
bool is_acceptable_sign_in_address(std::string_view address);

// The address as the first part of an object key: "/", "%", "\" and control
// characters percent-escaped, every other byte as it is. Addresses signed in
// before the escaping hold none of them (they are refused at sign-in now),
// so their keys, and the objects stored under them, stay as they were.
std::string account_key_part(std::string_view address);

}  // namespace localbackend
