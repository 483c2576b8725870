// Reading the JSON answers of the music and TV services: a parse that never throws, and member
// reads that tell a missing or mistyped member from a present one. A value read from a
// document lives as long as the document.
#pragma once

#include "platform/poco/poco_api.h"

#include <cstdint>
#include <optional>
#include <string>

// The parsed root; null when the text is no JSON (the parser's message goes to the console,
// as the services' diagnostics do).
sJsonValue parseServiceJson(const std::string& text);

// The root, member or item as an object or array; null when it is not one.
const sJsonValue* jsonObject(const sJsonValue& value);
const sJsonValue* jsonArray(const sJsonValue& value);
// Not of a parse's temporary result, which would be gone before the answer is read.
const sJsonValue* jsonObject(const sJsonValue&& value) = delete;
const sJsonValue* jsonArray(const sJsonValue&& value) = delete;
const sJsonValue* memberObject(const sJsonValue* object, const std::string& name);
const sJsonValue* memberArray(const sJsonValue* object, const std::string& name);
const sJsonValue* itemObject(const sJsonValue& array, size_t index);

// A string member as it stands; nothing when it is missing or not a string.
std::optional<std::string> memberString(const sJsonValue* object, const std::string& name);
// A string or a number written in decimal; nothing for a missing member or any other type.
std::optional<std::string> memberScalarText(const sJsonValue* object, const std::string& name);
// An integer member (a number without a fraction that fits 64 bits); nothing otherwise.
std::optional<int64_t> memberInteger(const sJsonValue* object, const std::string& name);
// True only for the value true.
bool memberIsTrue(const sJsonValue* object, const std::string& name);
