// Reading the JSON answers of the music and TV services with POCO: a parse that never throws,
// and member reads that tell a missing or mistyped member from a present one.
#pragma once

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <optional>
#include <string>

// The parsed root; an empty Var when the text is no JSON (the parser's message goes to the
// console, as the services' diagnostics do).
Poco::Dynamic::Var parseServiceJson(const std::string& text);

// The root or member as an object or array; null when it is not one.
Poco::JSON::Object::Ptr jsonObject(const Poco::Dynamic::Var& value);
Poco::JSON::Array::Ptr jsonArray(const Poco::Dynamic::Var& value);
Poco::JSON::Object::Ptr memberObject(const Poco::JSON::Object::Ptr& object, const std::string& name);
Poco::JSON::Array::Ptr memberArray(const Poco::JSON::Object::Ptr& object, const std::string& name);

// A string member as it stands; nothing when it is missing or not a string.
std::optional<std::string> memberString(const Poco::JSON::Object::Ptr& object, const std::string& name);
// A string or a number written in decimal; nothing for a missing member or any other type.
std::optional<std::string> memberScalarText(const Poco::JSON::Object::Ptr& object, const std::string& name);
// An integer member (a number without a fraction that fits 64 bits); nothing otherwise.
std::optional<int64_t> memberInteger(const Poco::JSON::Object::Ptr& object, const std::string& name);
// True only for the value true.
bool memberIsTrue(const Poco::JSON::Object::Ptr& object, const std::string& name);
