/*
 * Builds the STS configuration, either the built-in one or one read from a JSON file. Each value
 * is checked as it is read, and any mistake becomes a std::runtime_error whose text starts with
 * the file and the field's path, as in "conf.json: users[2].\"name\": ...". Field reads an
 * optional value with a fallback, and RequiredField demands that the value be present. Kind names
 * the expected type in messages, while CheckName and CheckRange add the rules that JSON types
 * cannot express. A single set of names is shared by users and solution users, so no name may
 * appear in both lists.
 */
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "DevSts.h"
#include "KeyDirectory.h"

namespace DevSts {

namespace {

using Json = nlohmann::json;

// Ten years: longer lifetimes are a typing mistake, not a test.
const int64_t kLongestLifetimeSec = 10LL * 365 * 24 * 3600;
// The clock tolerance may be at most 86400 seconds.
const int64_t kLargestClockToleranceSec = 24 * 3600;

// Kind is declared only, so a T without one of the specializations below fails to link; Field
// therefore works only for these four kinds.
template <class T>
const char* Kind();
template <>
const char* Kind<std::string>() {
  return "a string";
}
template <>
const char* Kind<int64_t>() {
  return "an integer";
}
template <>
const char* Kind<std::vector<std::string>>() {
  return "a list of strings";
}
// A Json field is accepted here only as an array, so its kind is named "a list".
template <>
const char* Kind<Json>() {
  return "a list";
}

// `key` of `entry` as T, or `fallback` when absent; the error names the field.
template <class T>
T Field(const Json& entry, const char* key, const std::string& where, const T& fallback) {
  if (!entry.contains(key)) return fallback;
  const Json& value = entry.at(key);
  // A float such as 3.5 is refused rather than truncated by get<int64_t>, and for T = Json only an
  // array passes.
  const bool wrongShape =
      (std::is_same<T, Json>::value && !value.is_array()) || (value.is_number() && !value.is_number_integer());
  if (!wrongShape) {
    try {
      // get throws a Json exception on a type mismatch, such as a number given for a string; it is
      // swallowed so that the error below names the field.
      return value.template get<T>();
    } catch (const Json::exception&) {
    }
  }
  throw std::runtime_error(where + "\"" + key + "\": expected " + Kind<T>() + ", found " + value.dump());
}

template <class T>
T RequiredField(const Json& entry, const char* key, const std::string& where) {
  // An entry that is not an object, such as a user given as a bare string, is refused here as
  // well.
  if (!entry.is_object() || !entry.contains(key)) {
    throw std::runtime_error(where + "\"" + key + "\": expected a value, found none");
  }
  // The fallback T() is never returned, because the key is known to be present: Field either
  // converts the value or throws.
  return Field<T>(entry, key, where, T());
}

void CheckRange(const std::string& where, const char* key, int64_t value, int64_t low, int64_t high) {
  if (value < low || value > high) {
    throw std::runtime_error(where + "\"" + key + "\": expected " + std::to_string(low) + " to " +
                             std::to_string(high) + ", found " + std::to_string(value));
  }
}

// A name goes into tokens and log lines: printable text only.
void CheckName(const std::string& where, const std::string& name, std::set<std::string>& seen) {
  if (name.empty()) throw std::runtime_error(where + "\"name\": expected a user name, found an empty one");
  for (unsigned char c : name) {
    // Bytes 0x00 to 0x1f and 0x7f are refused, while bytes 0x80 and above pass, so UTF-8 names are
    // accepted.
    if (c < 0x20 || c == 0x7f) {
      throw std::runtime_error(where + "\"name\": expected printable characters, found control character " +
                               std::to_string(c) + " in " + Json(name).dump());
    }
  }
  // Because seen is shared by users and solution users, a duplicate across the two lists is
  // refused too.
  if (!seen.insert(name).second) {
    throw std::runtime_error(where + "\"name\": expected a name used once, found " + Json(name).dump() + " again");
  }
}

std::vector<std::string> Groups(const Json& entry, const std::string& where) {
  return Field(entry, "groups", where, std::vector<std::string>());
}

}  // namespace

Config DefaultConfig(const std::string& keyDirectory) {
  Config config;
  config.keyDirectory = keyDirectory;
  config.users = {{"alice@example.com", "alice-password", "Alice", "Example", {"example.com\\Users"}},
                  {"bob@example.com", "bob-password", "Bob", "Example", {"example.com\\Users", "example.com\\Admins"}}};
  // The client certificate's PEM text is read from the key directory at this point, not when a
  // request arrives.
  config.solutionUsers = {{"demo-solution@example.com",
                           ReadTextFile(KeyPath(keyDirectory, kClientCertificateFile)),
                           {"example.com\\SolutionUsers"}}};
  return config;
}

// {"users": [{"name", "password", "givenName"?, "surname"?, "groups"?}],
//  "solutionUsers": [{"name", "certificate"?: PEM file, relative to the configuration file,
//                     the key directory's client certificate when absent, "groups"?}],
//  "maxLifetimeSec"?, "clockToleranceSec"?}
// Every value is checked here, so that a mistake stops the start rather than a later request.
Config LoadConfig(const std::string& jsonFile, const std::string& keyDirectory) {
  Config config;
  config.keyDirectory = keyDirectory;
  Json json;
  try {
    // A parse error becomes a runtime_error that names the file, like every other failure here.
    json = Json::parse(ReadTextFile(jsonFile));
  } catch (const Json::exception& e) {
    throw std::runtime_error(jsonFile + ": expected JSON, found an error: " + e.what());
  }
  if (!json.is_object()) throw std::runtime_error(jsonFile + ": expected a JSON object, found " + json.type_name());
  const std::string top = jsonFile + ": ";
  std::set<std::string> names;
  // An absent "users" key means an empty list, and a value that is not an array is refused by
  // Field.
  const Json users = Field(json, "users", top, Json::array());
  for (size_t i = 0; i < users.size(); ++i) {
    const Json& entry = users[i];
    const std::string where = top + "users[" + std::to_string(i) + "].";
    // The elements of a braced list are evaluated left to right, so the fields are checked in the
    // order name, password, givenName, surname, groups, and the first error reported follows that
    // order.
    User user{RequiredField<std::string>(entry, "name", where), RequiredField<std::string>(entry, "password", where),
              Field<std::string>(entry, "givenName", where, ""), Field<std::string>(entry, "surname", where, ""),
              Groups(entry, where)};
    CheckName(where, user.name, names);
    if (user.password.empty()) throw std::runtime_error(where + "\"password\": expected a password, found none");
    config.users.push_back(user);
  }
  // Certificate paths are relative to the configuration file's directory: "certs/a.pem" in
  // "/etc/sts/conf.json" reads "/etc/sts/certs/a.pem". An absolute path replaces base under
  // std::filesystem's / operator.
  const std::filesystem::path base = std::filesystem::path(jsonFile).parent_path();
  const Json solutionUsers = Field(json, "solutionUsers", top, Json::array());
  for (size_t i = 0; i < solutionUsers.size(); ++i) {
    const Json& entry = solutionUsers[i];
    const std::string where = top + "solutionUsers[" + std::to_string(i) + "].";
    const std::string name = RequiredField<std::string>(entry, "name", where);
    CheckName(where, name, names);
    const std::string certificate = entry.contains("certificate")
                                        ? (base / Field<std::string>(entry, "certificate", where, "")).string()
                                        : KeyPath(keyDirectory, kClientCertificateFile);
    config.solutionUsers.push_back({name, ReadTextFile(certificate), Groups(entry, where)});
  }
  // Config's defaults of 8 hours and 300 seconds stand when a key is absent, and they are
  // range-checked like given values.
  config.maxLifetimeSec = Field(json, "maxLifetimeSec", top, config.maxLifetimeSec);
  CheckRange(top, "maxLifetimeSec", config.maxLifetimeSec, 1, kLongestLifetimeSec);
  config.clockToleranceSec = Field(json, "clockToleranceSec", top, config.clockToleranceSec);
  CheckRange(top, "clockToleranceSec", config.clockToleranceSec, 0, kLargestClockToleranceSec);
  // This check comes last, so a file holding only "{}" is refused here after its ranges pass.
  if (config.users.empty() && config.solutionUsers.empty()) {
    throw std::runtime_error(jsonFile + ": expected \"users\" or \"solutionUsers\", found neither");
  }
  return config;
}

}  // namespace DevSts
